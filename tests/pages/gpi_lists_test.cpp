// The GPI and key function lists: their sizes for every time source and display class, and
// the names a code carries in each.
#include <gtest/gtest.h>

#include <string>

#include "model/value_lists_gpi.h"
#include "pages/code_table.h"

namespace zbrv::testing {
namespace {

// Expected list sizes for one time source, indexed by display class 0 through 3.
struct GpiListCase {
    int timeSource;
    int sizes[4];  // display class 0, 1, 2, 3
};

TEST(GpiLists, SizesFollowTheTimeSourceAndTheDisplayClass) {
    // Class 0 always has the base table; time source 6 its own one in every class.
    const GpiListCase cases[] = {
        {0, {58, 83, 114, 135}}, {1, {58, 40, 54, 66}},   {2, {58, 41, 55, 67}},  {3, {58, 36, 48, 58}},
        {4, {58, 39, 50, 61}},   {5, {58, 83, 106, 127}}, {6, {62, 62, 62, 62}},  {7, {58, 39, 52, 63}},
        {8, {58, 83, 114, 135}}, {10, {58, 33, 43, 51}},  {11, {58, 40, 54, 66}}, {12, {58, 38, 50, 60}},
    };
    // Each time source is checked in all four display classes. For example, time source 1 in class
    // 3 must give 66 entries, and the streamed text names the failing pair.
    for (const GpiListCase& c : cases) {
        for (int displayClass = 0; displayClass < 4; ++displayClass) {
            EXPECT_EQ(lists::GpiFunctionList(c.timeSource, displayClass).Size(),
                      static_cast<size_t>(c.sizes[displayClass]))
                << "time source " << c.timeSource << ", class " << displayClass;
        }
    }
}

// Expected sizes of the beeper output list and the GPI 4 list for one time source, with index 0
// for one display and index 1 for two.
struct TimerUnitCase {
    int timeSource;
    size_t beeper[2];  // one display, two
    size_t gpi4[2];
};

TEST(GpiLists, TimerUnitListsFollowTheTimeSourceAndTheDisplays) {
    // In every row the GPI 4 list is the beeper list plus 106 entries with one display and plus
    // 124 with two, e.g. 14 + 106 = 120 and 15 + 124 = 139. Sources 4 and 7 are the only rows
    // whose beeper list shrinks with the second display, from 6 to 5.
    const TimerUnitCase cases[] = {
        {0, {14, 15}, {120, 139}}, {5, {14, 15}, {120, 139}}, {6, {14, 15}, {120, 139}}, {1, {4, 5}, {110, 129}},
        {2, {4, 5}, {110, 129}},   {3, {4, 5}, {110, 129}},   {11, {4, 5}, {110, 129}},  {12, {4, 5}, {110, 129}},
        {10, {2, 3}, {108, 127}},  {4, {6, 5}, {112, 129}},   {7, {6, 5}, {112, 129}},
    };
    for (const TimerUnitCase& c : cases) {
        for (const bool two : {false, true}) {
            SCOPED_TRACE("time source " + std::to_string(c.timeSource) + (two ? ", two displays" : ", one display"));
            // The bool indexes the arrays, with false as 0 and true as 1.
            EXPECT_EQ(lists::BeeperOutputList(c.timeSource, two).Size(), c.beeper[two]);
            EXPECT_EQ(lists::Gpi4HxrList(c.timeSource, two).Size(), c.gpi4[two]);
        }
    }
    // The first flag adds 18 entries (105 to 123) and the second adds one (105 to 106); with both
    // set the list has 124.
    EXPECT_EQ(lists::KeyFunctionList(false, false).Size(), 105u);
    EXPECT_EQ(lists::KeyFunctionList(true, false).Size(), 123u);
    EXPECT_EQ(lists::KeyFunctionList(false, true).Size(), 106u);
    EXPECT_EQ(lists::KeyFunctionList(true, true).Size(), 124u);
    EXPECT_EQ(lists::KeyFunctionList(false, true).Table()[33].code, 129);  // "Shift" after "Offset -"
}

// The same code carries the name its list gives it.
TEST(GpiLists, CaptionsFollowTheSourceAndTheDisplays) {
    // One check: a list, a code in it, and the caption the entry FindCode finds for that code must
    // carry.
    struct Case {
        CodeList list;
        int code;
        const char* caption;
    };
    // Code 23 reads differently under time source 4 and under time source 0. Code 242 differs
    // between display classes 2 and 1 of time source 4.
    const Case cases[] = {
        {lists::GpiFunctionList(4, 1), 23, "Display Mode: NTP Time"},
        {lists::GpiFunctionList(0, 1), 23, "Real-Time"},
        {lists::GpiFunctionList(5, 2), 25 + 16, "Display 2: Real-Time"},
        {lists::GpiFunctionList(1, 3), 29 + 143, "Display 3 Mode: User"},
        {lists::GpiFunctionList(6, 3), 146, "Display: Red"},
        {lists::GpiFunctionList(4, 2), 242, "GPI Out: NTP Time"},
        {lists::GpiFunctionList(4, 1), 242, "GPI Out: NTP Time UTC"},
        {lists::KeyFunctionList(true, false), 32, "Display 1 :Local"},
        {lists::KeyFunctionList(true, false), 32 + 16, "Display 2: Local"},
        {lists::TimeSwitchOutputList(2, true), 253, "GPI Out: Display 2"},
    };
    for (const Case& c : cases) {
        const int index = FindCode(c.list.Table(), c.code);
        // A missing code gives a negative index. The assertion ends the test before that index is
        // used to read the table.
        ASSERT_GE(index, 0) << c.caption;
        EXPECT_STREQ(c.list.Table()[static_cast<size_t>(index)].caption, c.caption);
    }
}

}  // namespace
}  // namespace zbrv::testing
