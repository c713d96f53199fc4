// A unit's "setup" in the units file: fields named by their catalogue path reach the unit's
// record before it starts, as the configurator reads them back over either link; every
// kind of mistake is refused with a text that names the path.
#include <gtest/gtest.h>

#include "model/device.h"
#include "model/field_catalogue.h"
#include "model/record_bytes.h"
#include "sim/unit_setup.h"
#include "sim/units_file.h"
#include "support/sim_attach.h"

namespace zbrv::sim {
namespace {

// A units file of one unit: `keys` are the unit's keys after its MAC.
std::string OneUnit(const std::string& keys) { return R"({"units": [{"mac": "02:5A:42:00:00:01", )" + keys + "}]}"; }

// One case of the setup test. `usb` picks the link that Attach uses: true for USB, false for LAN.
// `keys` is spliced into the unit's object right after its MAC. A `path` ending in ".size" reads
// back a whole section's size rather than a field. `value` is the expected decimal text, so hex
// input such as "0x0B" is expected as "11".
struct Applied {
    const char* name;
    bool usb;
    const char* keys;  // preset and setup
    const char* path;  // a field read back, or "SECTION.size"
    const char* value;
};

// Each case parses a one-unit units file, attaches the unit over the chosen link and reads the
// value back through a Device, the way the configurator does. Both bases come before the `device`
// member, so the device is destroyed before the link environment.
class SetupReachesTheUnit : public test::SimLinkEnvironment, public ::testing::TestWithParam<Applied> {
protected:
    // Declared last: it goes before the bus and the server.
    Device device;
};

// The order matters: parse, attach, connect, then read only the section that holds the wanted
// value. FieldValueText and SectionSize decode from what the device read, not from the unit's own
// record.
TEST_P(SetupReachesTheUnit, AsTheConfiguratorReadsIt) {
    const Applied& c = GetParam();
    std::vector<UnitSpec> units;
    std::string error;
    ASSERT_TRUE(ParseUnitsFile(OneUnit(c.keys), units, error)) << error;
    ASSERT_TRUE(Attach(c.usb, std::make_shared<Unit>(units[0]), device));
    ASSERT_TRUE(device.Connect());
    const std::string path = c.path;
    // The five characters of ".size" are stripped to get the section name. For example,
    // "m_Option.size" becomes "m_Option", so optionSizeUsb compares the m_Option section's size
    // with "20". A field path that happens to end in ".size" is therefore always read as a section
    // size.
    if (path.ends_with(".size")) {
        const auto section = FindSetupSection(path.substr(0, path.size() - 5));
        ASSERT_TRUE(section.has_value());
        ASSERT_TRUE(device.ReadSection(*section, false));
        // The size is compared as decimal text, so a setup value of "0x40" reads back as "64".
        EXPECT_EQ(std::to_string(SectionSize(device.Setup(), *section)), c.value);
        return;
    }
    // Any other path must be a catalogue field. Only the section named in the FieldRef is read
    // before the field's text is taken from the device's copy of the setup.
    const std::optional<FieldRef> field = FindField(path);
    ASSERT_TRUE(field.has_value());
    ASSERT_TRUE(device.ReadSection(field->section, false));
    EXPECT_EQ(FieldValueText(device.Setup(), *field), c.value);
}

// The cases cover both links, plain numbers and hex text, array indexes and nested members, and a
// setup name winning over an info SYSNAME ("Foyer" beats "Old"). The name lambda turns each `name`
// into the test's suffix, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupReachesTheUnit,
    ::testing::Values(
        Applied{"timeSourceUsb", true, R"("setup": {"m_System.timeSource": 6})", "m_System.timeSource", "6"},
        Applied{"timeSourceLan", false, R"("preset": "moved", "setup": {"m_System.timeSource": "0x0B"})",
                "m_System.timeSource", "11"},
        Applied{"nameOverridesSysname", false,
                R"("preset": "old", "info": {"SYSNAME": "Old"}, "setup": {"m_System.name": "Foyer"})", "m_System.name",
                "Foyer"},
        Applied{"optionKindUsb", true, R"("setup": {"m_Option.kind": 15, "m_Option.size": 20})", "m_Option.kind", "15"},
        Applied{"optionSizeUsb", true, R"("setup": {"m_Option.kind": 15, "m_Option.size": 20})", "m_Option.size", "20"},
        Applied{"optionSizeLan", false, R"("preset": "moved", "setup": {"m_Option.size": "0x40"})", "m_Option.size",
                "64"},
        Applied{"functionMask", false, R"("preset": "old", "setup": {"m_Head.mask[2].l": "0x0000FFFF"})",
                "m_Head.mask[2].l", "65535"},
        Applied{"flagsInAnArray", true, R"("setup": {"m_Display.disp[1].f1.b": 37})", "m_Display.disp[1].f1.b", "37"}),
    [](const ::testing::TestParamInfo<Applied>& param) { return std::string(param.param.name); });

// One refusal case: the unit keys and the exact error text that ParseUnitsFile must return.
struct Refused {
    const char* name;
    const char* keys;
    const char* error;
};

class SetupRefuses : public ::testing::TestWithParam<Refused> {};

// No link or device is needed here: the parse alone must fail, and its error must equal the case's
// text character for character, with the unit numbered from 1.
TEST_P(SetupRefuses, NamingThePath) {
    std::vector<UnitSpec> units;
    std::string error;
    EXPECT_FALSE(ParseUnitsFile(OneUnit(GetParam().keys), units, error));
    EXPECT_EQ(error, GetParam().error);
}

// Each case puts one mistake into an otherwise valid unit. When several keys are set, the message
// names the key that fails. In sizeBeforeValues, the size of 2 is taken first, so it is
// m_Option.kind (ending at byte 3) that is refused. In sizeOverlaps, growing m_Gpi to 200 bytes
// runs into the section of entry 13.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, SetupRefuses,
    ::testing::Values(
        Refused{"notAnObject", R"("setup": [1])",
                "units file: unit 1: \"setup\" must be an object of \"FIELD\": VALUE pairs"},
        Refused{"typo", R"("setup": {"m_System.timeSorce": 1})",
                "units file: unit 1: setup \"m_System.timeSorce\": no such field (indexes must be numbers inside the "
                "array)"},
        Refused{"indexName", R"("setup": {"m_Display.disp[m_Idx].f1.b": 1})",
                "units file: unit 1: setup \"m_Display.disp[m_Idx].f1.b\": no such field (indexes must be numbers "
                "inside the array)"},
        Refused{"indexBeyond", R"("setup": {"m_Display.disp[99].f1.b": 1})",
                "units file: unit 1: setup \"m_Display.disp[99].f1.b\": no such field (indexes must be numbers inside "
                "the array)"},
        Refused{"tooBig", R"("setup": {"m_System.timeSource": 256})",
                "units file: unit 1: setup \"m_System.timeSource\": \"256\" is no number from 0 to 255 for "
                "m_System.timeSource"},
        Refused{"notANumber", R"("setup": {"m_System.timeSource": "six"})",
                "units file: unit 1: setup \"m_System.timeSource\": \"six\" is no number from 0 to 255 for "
                "m_System.timeSource"},
        Refused{"boolean", R"("setup": {"m_System.timeSource": true})",
                "units file: unit 1: setup \"m_System.timeSource\": the value must be a non-negative number or a "
                "text"},
        Refused{"structure", R"("setup": {"m_Option.u.opt3": 1})",
                "units file: unit 1: setup \"m_Option.u.opt3\": a structure: set its members one by one"},
        Refused{"version", R"("setup": {"m_Head.version": 800})",
                "units file: unit 1: setup \"m_Head.version\": the unit's firmware version: set \"firmware\" "
                "instead"},
        Refused{"sizeTooBig", R"("setup": {"m_System.size": 256})",
                "units file: unit 1: setup \"m_System.size\": the size must be a number from 0 to 255"},
        Refused{"noSuchSection", R"("dropSections": [14], "setup": {"m_Ethernet.ntpcDelay": 1})",
                "units file: unit 1: setup \"m_Ethernet.ntpcDelay\": the unit has no m_Ethernet section"},
        Refused{"sizeBeforeValues", R"("setup": {"m_Option.kind": 15, "m_Option.size": 2})",
                "units file: unit 1: setup \"m_Option.kind\": the unit's m_Option section holds 2 bytes, the field "
                "ends at byte 3"},
        Refused{"sizeOverlaps", R"("setup": {"m_Gpi.size": 200})",
                "units file: unit 1: setup \"m_Gpi.size\": section of entry 7 overlaps the section of entry 13"}),
    [](const ::testing::TestParamInfo<Refused>& param) { return std::string(param.param.name); });

// OfferEveryFunction adds exactly one setup entry to a unit whose setup already sets mask[2].l.
// The entry count goes from 1 to 2 and stays there on a repeated call. In the built record,
// mask[1].l holds all ones while the file's own mask[2].l keeps 4.
TEST(OfferEveryFunction, FillsOnlyTheMasksTheSetupLeavesOpen) {
    std::vector<UnitSpec> units;
    std::string error;
    ASSERT_TRUE(ParseUnitsFile(OneUnit(R"("setup": {"m_Head.mask[2].l": 4})"), units, error)) << error;
    OfferEveryFunction(units[0]);
    OfferEveryFunction(units[0]);  // a second call adds nothing
    ASSERT_EQ(units[0].setup.size(), 2u);
    const Unit unit(units[0]);
    const std::vector<uint8_t> record = unit.ConfigRecord();
    // The address of setup entry 0 (the m_Head section) in the record. Each field's offset within
    // its section is added to it, and the 32-bit masks are read little-endian.
    const uint16_t head = SectionAddressIn(record, RecordKind::Setup, 0);
    const std::optional<FieldRef> functionMask = FindField("m_Head.mask[1].l");
    const std::optional<FieldRef> pageMask = FindField("m_Head.mask[2].l");
    ASSERT_TRUE(functionMask && pageMask);
    EXPECT_EQ(le::Get32(record.data() + head + functionMask->offsetInSection), 0xFFFFFFFFu);
    EXPECT_EQ(le::Get32(record.data() + head + pageMask->offsetInSection), 4u) << "the file's own mask stays";
}

}  // namespace
}  // namespace zbrv::sim
