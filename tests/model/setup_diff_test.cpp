// The comparison of two Setup images: which fields and sections it reports, with which
// values, in which order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/default_record.h"
#include "model/field_catalogue.h"
#include "model/record_bytes.h"
#include "model/setup_diff.h"

namespace zbrv {
namespace {

// An unknown path fails through ASSERT, which leaves only this helper; the write's result is not
// checked.
void SetNumber(SetupImageBytes& image, const char* path, uint32_t value) {
    const auto field = FindField(path);
    ASSERT_TRUE(field) << path;
    (void)WriteNumber(image, *field, value);
}

// A zero in the section's entry marks the section absent for PresentSections.
void DropSection(SetupImageBytes& image, SetupSection s) { le::Put16(image.data() + Layout(s).entryOffset, 0); }

// "FIELD: A -> B" or "SECTION: only in A|B", absent values as "-".
std::vector<std::string> Lines(const std::vector<SetupDifference>& differences) {
    std::vector<std::string> lines;
    // A section line names the side that has it, A when d.a holds a value; a missing field value
    // prints as "-".
    for (const SetupDifference& d : differences)
        lines.push_back(d.IsSection() ? d.section + ": only in " + (d.a ? "A" : "B")
                                      : d.field + ": " + d.a.value_or("-") + " -> " + d.b.value_or("-"));
    return lines;
}

TEST(SetupDiff, ReportsFieldsAndSectionsInCatalogueOrder) {
    using Edit = std::function<void(SetupImageBytes&)>;
    struct Case {
        const char* what;
        Edit editA;
        Edit editB;
        std::vector<std::string> lines;
    };
    // When only one side has a section, only the section line appears, without A's edited
    // m_Hands.Address.
    const Case cases[] = {
        {"equal images", [](auto&) {}, [](auto&) {}, {}},
        {"one number",
         [](auto& a) { SetNumber(a, "m_Gen.ltc.channel[1].user.l", 0); },
         [](auto& b) { SetNumber(b, "m_Gen.ltc.channel[1].user.l", 0x01020304); },
         {"m_Gen.ltc.channel[1].user.l: 0 -> 16909060"}},
        {"catalogue order, not edit order",
         [](auto& a) {
             // Lines come in catalogue order: m_Gpi comes before m_System, although the edits run
             // the other way round.
             SetNumber(a, "m_System.f3.b", 3);
             SetNumber(a, "m_Gpi.gpi[3]", 0);
         },
         [](auto& b) {
             SetNumber(b, "m_System.f3.b", 0);
             SetNumber(b, "m_Gpi.gpi[3]", 7);
         },
         {"m_Gpi.gpi[3]: 0 -> 7", "m_System.f3.b: 3 -> 0"}},
        {"bytes after a text's terminator do not count",
         [](auto& a) { a[Layout(SetupSection::System).imageOffset + 1] = 0; },
         [](auto& b) {
             // Both texts end at byte 1, so the differing byte 5 lies after the end and must not
             // be reported.
             b[Layout(SetupSection::System).imageOffset + 1] = 0;
             b[Layout(SetupSection::System).imageOffset + 5] = 'x';
         },
         {}},
        {"a section only one side has comes alone",
         [](auto& a) { SetNumber(a, "m_Hands.Address", 9); },
         [](auto& b) { DropSection(b, SetupSection::Hands); },
         {"m_Hands: only in A"}},
        {"a section neither side has is not compared",
         [](auto& a) {
             // Neither side has Hdmi, so A's later edit to m_Hdmi.font is not reported.
             DropSection(a, SetupSection::Hdmi);
             SetNumber(a, "m_Hdmi.font", 2);
         },
         [](auto& b) { DropSection(b, SetupSection::Hdmi); },
         {}},
        {"a shorter section lacks the fields beyond its size",
         [](auto& a) { a[Layout(SetupSection::Serial).imageOffset] = 4; },
         [](auto& b) {
             // A's first Serial byte set to 4 makes its section too short for these fields, so A
             // shows them as "-" against B's values.
             SetNumber(b, "m_Serial.protocol", 4);
             SetNumber(b, "m_Serial.timeout", 100);
         },
         {"m_Serial.protocol: - -> 4", "m_Serial.timeout: - -> 100"}},
    };
    for (const Case& c : cases) {
        // Both images start from fresh defaults in every case, so edits never carry over between
        // cases.
        SetupImageBytes a = DefaultSetupRecord();
        SetupImageBytes b = DefaultSetupRecord();
        c.editA(a);
        c.editB(b);
        EXPECT_EQ(Lines(CompareSetups(a, PresentSections(a), b, PresentSections(b))), c.lines) << c.what;
    }
}

TEST(SetupDiff, PresentSectionsFollowTheOffsetTable) {
    SetupImageBytes image = DefaultSetupRecord();
    // Dropping Display also removes Display119, which lives in m_Display's bytes, while Gpi stays
    // present.
    DropSection(image, SetupSection::Display);
    const SetupSections present = PresentSections(image);
    EXPECT_FALSE(present[static_cast<std::size_t>(SetupSection::Display)]);
    EXPECT_FALSE(present[static_cast<std::size_t>(SetupSection::Display119)]);  // it is m_Display's bytes
    EXPECT_TRUE(present[static_cast<std::size_t>(SetupSection::Gpi)]);
}

}  // namespace
}  // namespace zbrv
