// The value lists' texts as the units' own lists store them.
#include <gtest/gtest.h>

#include <string>

#include "model/value_lists.h"

namespace zbrv {
namespace {

TEST(ValueListTexts, GainCaptionsLineUpWithTheirOwnRunOfBlanks) {
    struct Case {
        CodeTable list;
        size_t entry;
        const char* caption;
    };
    const Case cases[] = {
        // The analyzer's levels are stored with five blanks between the columns ...
        {lists::GainListAnalyzer(), 1, " 11.1 dBu     7.9 Vpp"},
        {lists::GainListAnalyzer(), 13, "  0.5 dBu     2.3 Vpp"},
        {lists::GainListAnalyzer(), 17, "-13.6 dBu     0.5 Vpp"},
        // ... the generator page's with three.
        {lists::GainList(), 1, "  9.3 dBu   6.4 Vpp"},
        {lists::GainList(), 17, "-15.7 dBu   0.3 Vpp"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.list.size(), 19u);
        EXPECT_EQ(std::string(c.list[c.entry].caption), c.caption);
        EXPECT_EQ(c.list[c.entry].code, static_cast<int>(18 - c.entry));
    }
}

}  // namespace
}  // namespace zbrv
