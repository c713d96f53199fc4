// Values by name: the value lists' texts, bit groups by name, and which list names a field's
// codes on a given unit.
#include <gtest/gtest.h>

#include <set>

#include "model/default_record.h"
#include "model/field_values.h"

namespace zbrv {
namespace {

// For every field the catalogue expands, each bit group needs a nonempty name that is unique
// within that field. Looking up "path:name" must also return the same first bit, width and path. A
// group that is reachable under no name, or under a name shared with a sibling, fails here.
TEST(BitGroupNames, EveryGroupHasOneNameThatFindsItAgain) {
    for (const SectionFields& section : FieldCatalogue()) {
        for (const FieldRef& field : ExpandFields(section.section)) {
            // The set is rebuilt for each field, so the same group name may appear in different
            // fields. insert().second is false only for a repeat within this one field.
            std::set<std::string> names;
            for (const BitGroup& bits : field.bits) {
                const std::string name = BitGroupName(bits);
                ASSERT_FALSE(name.empty()) << field.path;
                EXPECT_TRUE(names.insert(name).second) << field.path << ":" << name << " twice";
                // This is a round trip: the name made by BitGroupName, joined to the field path
                // with a colon, must lead FindFieldPart back to this very group.
                const auto part = FindFieldPart(field.path + ":" + name);
                ASSERT_TRUE(part) << field.path << ":" << name;
                EXPECT_EQ(part->bits.first, bits.first);
                EXPECT_EQ(part->bits.count, bits.count);
                EXPECT_EQ(part->Path(), field.path + ":" + name);
            }
        }
    }
}

// Group names are camelCase with a lowercase first letter, and each fixes a first bit and a count.
// For example, color on a display byte is bits 4 and 5, so first is 4 and count is 2.
TEST(BitGroupNames, CaptionsInCamelCaseLedByTheirGroup) {
    struct Case {
        const char* path;
        uint8_t first;
        uint8_t count;
    };
    // Each case gives the full indexed path, the group's first bit and its width. disp[0] and
    // disp[19] both resolve, so the index does not change the group layout.
    const Case cases[] = {
        {"m_Display.disp[0].f1.b:digits", 0, 4},
        {"m_Display.disp[0].f1.b:color", 4, 2},
        {"m_Display.disp[19].f1.b:delimiter", 6, 2},
        {"m_Gpi.f2.b:beepOnKeyPress", 0, 1},
        {"m_Gpi.f2.b:gpiOutPulseDuration", 1, 3},
        {"m_Gpi.f1.b:gpi3Mode", 4, 2},
        {"m_Option.u.opt3.f3.b:ksbSlave", 5, 1},
        {"m_Option.u.opt3.f3.b:ksbSlaveLocal", 6, 1},
        {"m_KsbMaster.item[2].f2.b:mode", 0, 4},
        {"m_KsbMaster.item[2].f2.b:colorChangeMode", 5, 3},
        {"m_Realtime.timezone.local[1].dstStart.f2.b:month", 3, 4},
        {"m_System.f1.b:showUserBinaryGroups", 5, 1},
    };
    for (const Case& c : cases) {
        const auto part = FindFieldPart(c.path);
        ASSERT_TRUE(part) << c.path;
        EXPECT_EQ(part->bits.first, c.first) << c.path;
        EXPECT_EQ(part->bits.count, c.count) << c.path;
    }
    // FindFieldPart refuses each of these: the capitalised "Digits", an empty group name, a group
    // name on m_System.timeSource, and two group names chained with colons.
    for (const char* wrong : {"m_Display.disp[0].f1.b:Digits", "m_Display.disp[0].f1.b:", "m_System.timeSource:x",
                              "m_Display.disp[0].f1.b:digits:color"})
        EXPECT_FALSE(FindFieldPart(wrong)) << wrong;
}

// Every row of ValueListBindings must match some part produced from the catalogue, with an equal
// first bit and count. A row whose field begins with '.' matches any pattern ending in it. Any
// other row must equal the pattern exactly.
TEST(ValueListTable, EveryRowNamesAFieldAndBitGroupOfTheCatalogue) {
    std::vector<FieldPart> parts;
    for (const SectionFields& section : FieldCatalogue())
        for (const FieldRef& field : ExpandFields(section.section))
            for (FieldPart& part : FieldParts(field)) parts.push_back(std::move(part));
    for (const ValueListBinding& row : ValueListBindings()) {
        bool found = false;
        for (const FieldPart& part : parts) {
            const std::string_view pattern = part.field.pattern;
            const bool named = row.field.front() == '.' ? pattern.ends_with(row.field) : pattern == row.field;
            // found is OR-ed over all parts without breaking early, so one matching part is enough
            // for the row.
            found = found || (named && part.bits.first == row.first && part.bits.count == row.count);
        }
        EXPECT_TRUE(found) << row.field << " bits " << int(row.first) << "+" << int(row.count);
    }
}

// An image of the default record with a product and a time source.
SetupImageBytes UnitImage(int product, int timeSource) {
    // The image starts from the default record, so only product and time source differ between
    // cases. A failed WriteNumber is recorded, but the image is still returned.
    SetupImageBytes image = DefaultSetupRecord();
    EXPECT_TRUE(WriteNumber(image, *FindField("m_Konst.product"), static_cast<uint32_t>(product)));
    EXPECT_TRUE(WriteNumber(image, *FindField("m_System.timeSource"), static_cast<uint32_t>(timeSource)));
    return image;
}

// This returns an empty string if the path is unknown, after the EXPECT has already failed. It
// returns the literal "(none)" when the chosen list has no caption for the code, which lets cases
// expect that text directly.
std::string CaptionOf(const SetupImageBytes& image, const char* path, uint32_t code) {
    const auto part = FindFieldPart(path);
    EXPECT_TRUE(part) << path;
    if (!part) return {};
    // ValueList picks the list from the image itself, so the product and time source written by
    // UnitImage decide which table is used.
    const CodeList list = ValueList(image, *part);
    return CodeCaption(list.Table(), code).value_or("(none)");
}

// The same path can read differently by unit. The display caption "Main 1" is code 11 with time
// source 5 but code 8 with source 0. Code 12 with source 3 has no caption. The delimiter caption
// for code 3 is quoted only with product 90.
TEST(ValueListChoice, TheUnitsTimeSourceAndProductPickTheList) {
    struct Case {
        int product;
        int timeSource;
        const char* path;
        uint32_t code;
        const char* caption;
    };
    const Case cases[] = {
        {0, 3, "m_System.timeSource", 3, "Serial: KSB Slave"},
        {0, 0, "m_System.timeSource", 13, "(none)"},
        {0, 5, "m_Display.disp[0].f2.b:display", 11, "Main 1"},  // the KSB sources' list
        {0, 0, "m_Display.disp[0].f2.b:display", 8, "Main 1"},   // every other source's
        {0, 3, "m_Display.disp[0].f2.b:display", 12, "(none)"},  // not listed: no caption made up
        {0, 0, "m_Display.disp[0].f1.b:color", 2, "Yellow"},
        {90, 0, "m_Display.disp[0].f1.b:delimiter", 3, "':' (Colon)"},
        {0, 0, "m_Display.disp[0].f1.b:delimiter", 3, ": (Colon)"},
        {96, 0, "m_Gen.ltc.channel[0].f1.b:gain", 17, " 11.1 dBu     7.9 Vpp"},
        {0, 0, "m_Gen.ltc.channel[0].f1.b:gain", 17, "  9.3 dBu   6.4 Vpp"},
        {96, 0, "m_Gpi.gpi[1]", 158, "Start Generator"},
        {0, 0, "m_Hdmi.font", 25, "Bitstream Vera"},
        {0, 0, "m_KsbMaster.tz[3].dstEnd.f2.b:month", 9, "October"},
        {0, 0, "m_Realtime.timezone.reference.offsetFromUtc.f1.b:sign", 1, "+"},
        {0, 0, "m_KsbMaster.item[7].f1.b:format", 5, "MM.DD.YY"},
        {0, 0, "m_Ethernet.ntwInterface.networkSetting.f1.b:mdi", 1, "MDI      (straight)"},
        {0, 0, "m_Display.disp[0].f1.b", 5, "(none)"},  // a flag byte itself has no list
    };
    // Each case builds a fresh image, so no case inherits another's product or time source.
    for (const Case& c : cases)
        EXPECT_EQ(CaptionOf(UnitImage(c.product, c.timeSource), c.path, c.code), c.caption)
            << c.path << " product " << c.product << " source " << c.timeSource;
}

// ParsePartValue accepts an exact caption or a number such as "0x0C", which gives 12. Captions are
// case-sensitive, and leading blanks are optional while inner spacing must match. A refused text
// gets a message naming the allowed codes or the numeric range.
TEST(ValueListChoice, ValuesAreTakenByNumberOrCaptionAndOthersRefusedWithTheList) {
    const SetupImageBytes image = UnitImage(0, 0);
    struct Case {
        const char* path;
        const char* text;
        bool taken;
        uint32_t value;
        const char* inMessage;
    };
    const Case cases[] = {
        {"m_System.timeSource", "Serial: KSB Slave", true, 3, ""},
        {"m_System.timeSource", "0x0C", true, 12, ""},
        {"m_System.timeSource", "13", false, 0, "takes one of 0 (LTC: KSB), 1 (LTC), "},
        {"m_System.timeSource", "serial: ksb slave", false, 0, "12 (Ethernet: Art-Net)"},
        {"m_Display.disp[0].f1.b:digits", "7", true, 7, ""},
        {"m_Display.disp[0].f1.b:digits", "16", false, 0, "takes a number from 0 to 15"},
        {"m_Display.disp[0].f1.b:color", "Green", true, 3, ""},
        {"m_Display.disp[0].f1.b:color", "Blue", false, 0, "0 (Auto), 1 (Red), 2 (Yellow), 3 (Green)"},
        // The blanks that line the gain captions up need not be typed.
        {"m_Gen.ltc.channel[1].f1.b:gain", "9.3 dBu   6.4 Vpp", true, 17, ""},
        {"m_Gen.ltc.channel[1].f1.b:gain", "  9.3 dBu   6.4 Vpp", true, 17, ""},
        {"m_Gen.ltc.channel[1].f1.b:gain", "9.3 dBu 6.4 Vpp", false, 0, "17 (  9.3 dBu   6.4 Vpp)"},
        {"m_Gpi.mode", "Main 2", true, 12, ""},
        {"m_Gpi.mode", "6", false, 0, "\"6\" is not a value of m_Gpi.mode; it takes one of"},
        {"m_Ethernet.ntpcDelay", "65535", true, 65535, ""},
        {"m_Ethernet.ntpcDelay", "65536", false, 0, "from 0 to 65535"},
    };
    // Accepted cases use inMessage "", which find locates at position 0 in any error string. In
    // practice, only refusals have their message text checked.
    for (const Case& c : cases) {
        uint32_t value = 0;
        std::string error;
        const auto part = FindFieldPart(c.path);
        ASSERT_TRUE(part) << c.path;
        EXPECT_EQ(ParsePartValue(image, *part, c.text, value, error), c.taken) << c.path << " " << c.text;
        // value is compared only when the text was taken, because a refusal leaves it with no
        // defined meaning here.
        if (c.taken) EXPECT_EQ(value, c.value) << c.path << " " << c.text;
        EXPECT_NE(error.find(c.inMessage), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace zbrv
