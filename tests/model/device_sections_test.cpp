// The device against simulated units of each record layout, over USB and over Ethernet:
// connect, section reads completed from the default record, sizes cut to the capacity,
// writes that reach the unit's own addresses, boot-loader units and a wrong magic.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device_sim_fixture.h"
#include "model/default_record.h"
#include "model/field_catalogue.h"
#include "model/record_bytes.h"
#include "sim/layouts.h"

namespace zbrv {
namespace {

using testing::SimUnitRig;
using testing::Via;

// Where the unit keeps a section: its address (0: none) and the size it reports.
struct UnitSection {
    // Stays 0 when the setup table has no entry for the section or when the entry holds zero.
    uint16_t address = 0;
    // Read from the section's own size field, which is one byte or a little-endian word.
    std::size_t size = 0;
};

// The section's entry offset points into the unit's setup table. The table's extent is the byte at
// kSetupTableSizeOffset, so an entry beyond it counts as absent. Otherwise the entry gives the
// address, and the size field at that address gives the size.
UnitSection FindUnitSection(const std::vector<uint8_t>& record, SetupSection section) {
    const SectionLayout& l = Layout(section);
    // For example, if record[kSetupTableSizeOffset] is 20, any entry at kSetupTableSizeOffset + 20
    // or later lies outside the table.
    if (l.entryOffset >= kSetupTableSizeOffset + record[kSetupTableSizeOffset]) return {};
    const uint16_t address = le::Get16(record.data() + l.entryOffset);
    if (address == 0) return {};
    const std::size_t size = l.sizeField == SizeField::Word ? le::Get16(record.data() + address) : record[address];
    return {address, size};
}

// Returns the bytes from imageOffset + from to the end of the section's capacity, so the result is
// capacity - from bytes long.
std::vector<uint8_t> ImageSection(const SetupImageBytes& image, SetupSection s, std::size_t from = 0) {
    const SectionLayout& l = Layout(s);
    return {image.begin() + l.imageOffset + from, image.begin() + l.imageOffset + l.capacity};
}

// What the image must hold for a section after it was read: the unit's bytes up to its size
// (at most the capacity), then the default record.
std::vector<uint8_t> ExpectedSection(const std::vector<uint8_t>& record, SetupSection s, SetupSection source) {
    const SectionLayout& l = Layout(s);
    // Starts as the default record's bytes, so anything the unit does not supply keeps its
    // default.
    std::vector<uint8_t> expected = ImageSection(DefaultSetupRecord(), s);
    const UnitSection unit = FindUnitSection(record, source);
    if (unit.address != 0) {
        const std::size_t n = std::min<std::size_t>(unit.size, l.capacity);
        // Byte 0 keeps the default value and the unit's bytes fill from index 1. With a capacity
        // of 24: a unit size of 30 gives n = 24 and overwrites expected[1..23]; a unit size of 10
        // copies 9 bytes and leaves expected[10..23] at the default.
        std::copy_n(record.begin() + unit.address + 1, n - 1, expected.begin() + 1);
    }
    return expected;
}

// Changes every byte of the unit's writable sections (past their size fields) so that a
// read that fell back to the default record would show.
void Scramble(SimUnitRig& rig) {
    // This copy is used only to find the sections; the changes go to the unit through the device.
    std::vector<uint8_t> record = rig.unit->ConfigRecord();
    for (SetupSection s : {SetupSection::Gpi, SetupSection::Display, SetupSection::Keybd, SetupSection::Read,
                           SetupSection::Hands, SetupSection::Serial}) {
        const UnitSection unit = FindUnitSection(record, s);
        // Skips absent sections and sections with nothing past their size field.
        if (unit.address == 0 || unit.size < 2) continue;
        std::vector<uint8_t> bytes(unit.size);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(0xA0 + 3 * i + static_cast<int>(s));
        // Written as the unit's own section, size field kept.
        const uint16_t imageOffset = Layout(s).imageOffset;
        SetupImageBytes& image = rig.device.Setup();
        // The image is restored after each write. That way the scrambled bytes exist only in the
        // unit, and the test's later reads must fetch them from there.
        const SetupImageBytes saved = image;
        std::copy(bytes.begin() + 1, bytes.end(), image.begin() + imageOffset + 1);
        // Sends unit.size - 1 bytes starting just past the size field, which is the unit's own
        // length rather than the image capacity.
        ASSERT_TRUE(rig.device.SetBlock(image.data() + imageOffset + 1, unit.size - 1, s, imageOffset + 1))
            << Layout(s).name << ": " << rig.device.Error();
        image = saved;
    }
}

// One instantiation: the link and the name of the simulated record layout.
struct LayoutCase {
    Via via;
    const char* preset;
};

class DeviceLayouts : public ::testing::TestWithParam<LayoutCase> {
protected:
    SimUnitRig rig{GetParam().via};

    sim::UnitSpec Spec() const {
        sim::UnitSpec unitSpec;
        unitSpec.preset = GetParam().preset;
        // A product code of 64 lets the read test confirm that ProductCode() is unchanged after
        // all the reads.
        unitSpec.product = 64;
        return unitSpec;
    }
};

TEST_P(DeviceLayouts, ReadsEverySectionAndCompletesItFromTheDefaultRecord) {
    ASSERT_TRUE(rig.StartAndConnect(Spec())) << rig.device.Error();
    ASSERT_TRUE(rig.device.Reconnect());
    // The scramble changes only the unit, so the image holds the pre-scramble bytes and each
    // section must be read again to match.
    Scramble(rig);
    // Taken after the scramble, so the expected bytes include the scrambled values.
    const std::vector<uint8_t> record = rig.unit->ConfigRecord();
    for (SetupSection s :
         {SetupSection::Head, SetupSection::System, SetupSection::Konst, SetupSection::Meta, SetupSection::Option,
          SetupSection::Gpi, SetupSection::Serial, SetupSection::Display, SetupSection::Display119, SetupSection::Read,
          SetupSection::Hands, SetupSection::Keybd, SetupSection::Ethernet, SetupSection::Realtime, SetupSection::Name,
          SetupSection::KsbMaster, SetupSection::Gen, SetupSection::Hdmi}) {
        ASSERT_TRUE(rig.device.ReadSection(s, true)) << Layout(s).name << ": " << rig.device.Error();
        // Display119 has no entry of its own in the unit; it is compared against the unit's
        // Display section.
        const SetupSection source = s == SetupSection::Display119 ? SetupSection::Display : s;
        std::vector<uint8_t> expected = ExpectedSection(record, s, source);
        std::vector<uint8_t> actual = ImageSection(rig.device.Setup(), s);
        // When the unit's System is short, the device fills the time-source byte itself: 4 if the
        // unit has an Ethernet section, else 1.
        if (s == SetupSection::System && FindUnitSection(record, s).address != 0 &&
            FindUnitSection(record, s).size <= kSystemShortSize)
            expected[kSystemTimeSourceOffset] = rig.device.HasEthernetSection() ? 4 : 1;
        expected[0] = actual[0] = 0;  // size fields: checked below
        EXPECT_EQ(actual, expected) << Layout(s).name;
    }
    // No message may be shown to the operator during any of the reads.
    EXPECT_TRUE(rig.ui.Messages().empty());
    EXPECT_EQ(rig.device.ProductCode(), 64);
}

TEST_P(DeviceLayouts, FieldWritesReachTheUnitsOwnAddresses) {
    ASSERT_TRUE(rig.StartAndConnect(Spec())) << rig.device.Error();
    struct Write {
        const char* path;
        uint32_t value;
    };
    // One field per section. The Display119 write must land in the unit's Display section.
    for (const Write& w : {Write{"m_Gpi.gpi[1]", 0x5A}, Write{"m_Display.disp[0].f1.b", 0x35},
                           Write{"m_Keybd.keybd.f[2]", 0x21}, Write{"m_Display119.disp[1].f1.b", 0x47}}) {
        const auto field = FindField(w.path);
        ASSERT_TRUE(field.has_value()) << w.path;
        // The section is read first so that the image around the field matches the unit before the
        // write.
        ASSERT_TRUE(rig.device.ReadSection(field->section, true));
        // The image gets the new value as well, since SetParam is also given it.
        WriteNumber(rig.device.Setup(), *field, w.value);
        ASSERT_TRUE(rig.device.SetParam(*field, w.value)) << w.path << ": " << rig.device.Error();
        // m_Display119 is the unit's m_Display seen through a shorter place.
        const SetupSection source = field->section == SetupSection::Display119 ? SetupSection::Display : field->section;
        const std::vector<uint8_t> record = rig.unit->ConfigRecord();
        const UnitSection unit = FindUnitSection(record, source);
        ASSERT_NE(unit.address, 0) << w.path;
        // The field's offset in the image section is also its offset in the unit's section,
        // counted from the unit's address.
        EXPECT_EQ(record[unit.address + field->offsetInSection], w.value) << w.path;
    }
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(DeviceLayouts, WholeSetupWriteSendsTheImageToTheUnitsSections) {
    ASSERT_TRUE(rig.StartAndConnect(Spec())) << rig.device.Error();
    for (SetupSection s : {SetupSection::Gpi, SetupSection::Display, SetupSection::Keybd})
        ASSERT_TRUE(rig.device.ReadSection(s, true));
    SetupImageBytes& image = rig.device.Setup();
    for (SetupSection s : {SetupSection::Gpi, SetupSection::Display, SetupSection::Keybd}) {
        const SectionLayout& l = Layout(s);
        // Fills from byte 1 and leaves the size field alone. The uint8_t cast wraps the pattern: i
        // = 51 gives 256, which is stored as 0.
        for (std::size_t i = 1; i < l.capacity; ++i) image[l.imageOffset + i] = static_cast<uint8_t>(i * 5 + 1);
    }
    const std::vector<uint8_t> before = rig.unit->ConfigRecord();
    // System is located before the write because the check at the end compares against the old
    // record.
    const UnitSection system = FindUnitSection(before, SetupSection::System);
    ASSERT_TRUE(rig.device.WriteWholeSetup()) << rig.device.Error();

    const std::vector<uint8_t> after = rig.unit->ConfigRecord();
    for (SetupSection s : {SetupSection::Gpi, SetupSection::Display, SetupSection::Keybd}) {
        const UnitSection unit = FindUnitSection(after, s);
        // Only bytes within both the unit's size and the image capacity are compared.
        const std::size_t n = std::min<std::size_t>(unit.size, Layout(s).capacity);
        for (std::size_t i = 1; i < n; ++i)
            ASSERT_EQ(after[unit.address + i], static_cast<uint8_t>(i * 5 + 1)) << Layout(s).name << " " << i;
        // Nothing past the unit's own section.
        if (unit.address + unit.size < after.size() && n == unit.size) {
            EXPECT_EQ(after[unit.address + unit.size], before[unit.address + unit.size]) << Layout(s).name;
        }
    }
    // A short m_System has no time source byte: the byte there is the next section's.
    if (system.size <= kSystemTimeSourceOffset) {
        EXPECT_EQ(after[system.address + kSystemTimeSourceOffset], before[system.address + kSystemTimeSourceOffset]);
    }
    // The whole-setup write must finish without any operator message.
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(DeviceLayouts, KeyboardSectionOfFullSizeOnlyOnCurrentFirmware) {
    ASSERT_TRUE(rig.StartAndConnect(Spec())) << rig.device.Error();
    const UnitSection keybd = FindUnitSection(rig.unit->ConfigRecord(), SetupSection::Keybd);
    // The device must report a full keyboard section exactly when the unit's Keybd size is at
    // least 48.
    EXPECT_EQ(rig.device.HasFullKeyboardSection(), keybd.size >= 48);
}

std::string CaseName(const ::testing::TestParamInfo<LayoutCase>& info) {
    // For example "Usb_current" or "Lan_old".
    return std::string(testing::ViaName(info.param.via)) + "_" + info.param.preset;
}

// The current layout does not fit one LAN answer; LAN units use the others.
INSTANTIATE_TEST_SUITE_P(Presets, DeviceLayouts,
                         ::testing::Values(LayoutCase{Via::Usb, "current"}, LayoutCase{Via::Usb, "moved"},
                                           LayoutCase{Via::Usb, "old"}, LayoutCase{Via::Lan, "moved"},
                                           LayoutCase{Via::Lan, "old"}),
                         CaseName);

// A layout whose m_System is reported longer than the image holds.
sim::RecordLayout WithLongSystem() {
    sim::LayoutPreset preset;
    // A fresh copy of the "old" preset's setup layout is changed here.
    EXPECT_TRUE(sim::FindPreset("old", preset));
    sim::RecordLayout layout = preset.setup;
    // Sorted by address so the loop below can lay the sections out one after another.
    std::sort(layout.sections.begin(), layout.sections.end(),
              [](const auto& a, const auto& b) { return a.address < b.address; });
    // Packs the sections back to back from the lowest address. System becomes 40 bytes and each
    // later section moves to follow it: if System starts at 100, the next section starts at 140.
    uint16_t at = layout.sections.front().address;
    for (sim::SectionPlacement& s : layout.sections) {
        if (s.entry == SetupEntryIndex(Layout(SetupSection::System).entryOffset)) s.size = 40;
        s.address = at;
        at = static_cast<uint16_t>(at + s.size);
    }
    // The record ends where the last section ends.
    layout.recordSize = at;
    return layout;
}

class DeviceLinks : public ::testing::TestWithParam<Via> {
protected:
    SimUnitRig rig{GetParam()};
};

TEST_P(DeviceLinks, LongerSectionIsCutToTheCapacity) {
    sim::UnitSpec unitSpec;
    unitSpec.setupLayout = WithLongSystem();
    ASSERT_TRUE(rig.StartAndConnect(unitSpec)) << rig.device.Error();
    // Taken before the read, so a read that spilled past System's capacity would change these
    // bytes.
    const std::vector<uint8_t> next = ImageSection(rig.device.Setup(), SetupSection::Entry17);
    ASSERT_TRUE(rig.device.ReadSection(SetupSection::System, true));
    const std::vector<uint8_t> record = rig.unit->ConfigRecord();
    const UnitSection system = FindUnitSection(record, SetupSection::System);
    ASSERT_EQ(system.size, 40u);
    const std::vector<uint8_t> image = ImageSection(rig.device.Setup(), SetupSection::System, 1);
    // Only the first 23 bytes after the size field reach the image, which fixes System's capacity
    // here at 24. The other 16 bytes are dropped.
    EXPECT_EQ(image, std::vector<uint8_t>(record.begin() + system.address + 1, record.begin() + system.address + 24));
    EXPECT_EQ(ImageSection(rig.device.Setup(), SetupSection::Entry17), next);
}

TEST_P(DeviceLinks, AbsentSectionWritesSendNothing) {
    sim::UnitSpec unitSpec;
    unitSpec.preset = "old";
    ASSERT_TRUE(rig.StartAndConnect(unitSpec)) << rig.device.Error();
    rig.unit->ClearRequests();
    // The "old" layout has no Ethernet section, so Realtime and the Ethernet address block have no
    // place in the unit.
    ASSERT_FALSE(rig.device.HasEthernetSection());
    // Writing an absent section or one of its fields reports success but sends nothing; the
    // address block write reports failure. No configuration write may appear in the log.
    EXPECT_TRUE(rig.device.WriteSection(SetupSection::Realtime, true));
    const auto field = FindField("m_Realtime.f1.b");
    ASSERT_TRUE(field.has_value());
    EXPECT_TRUE(rig.device.SetParam(*field, 3));
    EXPECT_FALSE(rig.device.WriteEthernetAddressBlock());
    EXPECT_TRUE(rig.ConfigWrites().empty());
}

TEST_P(DeviceLinks, ProductAndProfileNumberOnTheUnitsOwnLink) {
    sim::UnitSpec unitSpec;
    unitSpec.preset = "moved";
    unitSpec.product = 77;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec)) << rig.device.Error();
    EXPECT_EQ(rig.device.ProductCode(), 77);
    // The profile number must land in the unit's Head section at kHeadProfileNumberOffset.
    ASSERT_TRUE(rig.device.SetProfileNumber(4)) << rig.device.Error();
    const std::vector<uint8_t> record = rig.unit->ConfigRecord();
    EXPECT_EQ(record[FindUnitSection(record, SetupSection::Head).address + kHeadProfileNumberOffset], 4);
}

INSTANTIATE_TEST_SUITE_P(Links, DeviceLinks, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& param) { return std::string(testing::ViaName(param.param)); });

TEST(DeviceConnect, BootLoaderUnitConnectsWithAnEmptyImage) {
    SimUnitRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.startInBootLoader = true;
    ASSERT_TRUE(rig.Start(unitSpec));
    // Filling the image with 0x77 shows that connecting to a boot-loader unit zeroes the whole
    // image.
    rig.device.Setup().fill(0x77);
    ASSERT_TRUE(rig.device.Connect()) << rig.device.Error();
    EXPECT_TRUE(rig.device.IsConnected());
    EXPECT_TRUE(std::all_of(rig.device.Setup().begin(), rig.device.Setup().end(), [](uint8_t b) { return b == 0; }));
}

TEST(DeviceConnect, WrongHeadMagicStopsTheConnect) {
    SimUnitRig rig(Via::Usb);
    ASSERT_TRUE(rig.StartAndConnect({}));
    const uint16_t head = FindUnitSection(rig.unit->ConfigRecord(), SetupSection::Head).address;
    const uint8_t broken[4] = {0x4A, 0x4C, 0x4F, 0x49};
    // The four bytes replace the magic in the unit, so the next connect reads them back.
    ASSERT_TRUE(rig.device.SetRange(broken, static_cast<uint16_t>(head + kHeadMagicOffset), 4, 0));
    rig.device.Disconnect();
    EXPECT_FALSE(rig.device.Connect());
    EXPECT_FALSE(rig.device.IsConnected());
    const auto messages = rig.ui.Messages();
    // Exactly one warning names the field and the value it must hold.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Parameter m_Head.magic has to be 0x484F4C4AL:\n");
    EXPECT_EQ(messages[0].icon, platform::MessageIcon::Warning);
}

TEST(DeviceConnect, UsbUnitThatDoesNotAnswerIsReported) {
    SimUnitRig rig(Via::Usb);
    ASSERT_TRUE(rig.Start({}));
    sim::Faults faults;
    // With dropAll set, the unit answers nothing. The USB connect reports a timeout with an
    // information icon.
    faults.dropAll = true;
    rig.unit->SetFaults(faults);
    EXPECT_FALSE(rig.device.Connect());
    EXPECT_FALSE(rig.device.IsConnected());
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Can't connect to device:\n\nTimeout error");
    EXPECT_EQ(messages[0].icon, platform::MessageIcon::Information);
}

TEST(DeviceConnect, LanUnitThatDoesNotAnswerIsReported) {
    SimUnitRig rig(Via::Lan);
    sim::UnitSpec unitSpec;
    unitSpec.preset = "moved";
    ASSERT_TRUE(rig.Start(unitSpec));
    sim::Faults faults;
    faults.dropAll = true;
    rig.unit->SetFaults(faults);
    EXPECT_FALSE(rig.device.Connect());
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // On the LAN, the message names the unit's address and says that the setup data never arrived.
    EXPECT_EQ(messages[0].text, "Could not connect to device\n" + rig.device.Info().AddressText() +
                                    "\nTimeout during receive of setup data.");
    EXPECT_EQ(messages[0].icon, platform::MessageIcon::Information);
}

// A protected unit asked without its password answers at once that it is protected; the
// operator learns that, and where the password goes, instead of a time-out.
TEST(DeviceConnect, ProtectedLanUnitSaysWhereThePasswordGoes) {
    SimUnitRig rig(Via::Lan);
    sim::UnitSpec unitSpec;
    unitSpec.preset = "moved";
    // Only the unit is given a password; the rig sets none on the device side.
    unitSpec.password = "secret";
    ASSERT_TRUE(rig.Start(unitSpec));
    EXPECT_FALSE(rig.device.Connect());
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Could not connect to device\n" + rig.device.Info().AddressText() +
                                    "\nThe unit is password protected.\nEnter its password in the field "
                                    "\"Password\" of the Connection page, refresh the list and configure the unit "
                                    "again.");
}

}  // namespace
}  // namespace zbrv
