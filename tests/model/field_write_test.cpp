// The one field-write path: what reaches the image, what reaches the unit, and what a
// refusal leaves behind.
#include "model/field_write.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device_sim_fixture.h"
#include "model/field_catalogue.h"

namespace zbrv::testing {
namespace {

using platform::MessageIcon;

// A device with no unit attached keeps every write in its image: the offline case.
struct BitsCase {
    // This name becomes the test's name through the instantiation's lambda.
    const char* name;
    uint8_t before;
    // The first two members are the group's first bit and its bit count.
    BitGroup bits;
    uint32_t value;
    WriteOutcome outcome;
    // This is the byte expected at the field's image offset after the write.
    uint8_t after;
};

class OfflineBits : public ::testing::TestWithParam<BitsCase> {};

// The Device has no unit attached, so WriteFieldBits only changes the Setup image, and the byte
// can be checked there directly.
TEST_P(OfflineBits, StoresTheGroupAndKeepsTheOtherBits) {
    const BitsCase& c = GetParam();
    Device device;
    const FieldRef field = *FindField("m_System.f3.b");
    device.Setup()[field.imageOffset] = c.before;
    EXPECT_EQ(WriteFieldBits(device, field, c.bits, c.value), c.outcome);
    EXPECT_EQ(device.Setup()[field.imageOffset], c.after);
}

// GroupMerged: 0xA8 with bits 0 to 2 set to 3 gives 0xAB. HighGroup: 2 placed at bits 4 and 5 of
// 0x0F gives 0x2F. TooWideIsCut: 5 is binary 101, and only 01 fits in two bits, so 0x01 is stored
// but the outcome reports DoesNotFit. WholeByteTooWide likewise stores 0xFF from 0x1FF.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfflineBits,
    ::testing::Values(BitsCase{"GroupMerged", 0xA8, {0, 3, {}}, 3, WriteOutcome::Written, 0xAB},
                      BitsCase{"SameValue", 0x05, {0, 3, {}}, 5, WriteOutcome::Unchanged, 0x05},
                      BitsCase{"HighGroup", 0x0F, {4, 2, {}}, 2, WriteOutcome::Written, 0x2F},
                      BitsCase{"TooWideIsCut", 0x00, {0, 2, {}}, 5, WriteOutcome::DoesNotFit, 0x01},
                      BitsCase{"WholeByte", 0x12, kWholeField, 0xFE, WriteOutcome::Written, 0xFE},
                      BitsCase{"WholeByteTooWide", 0x12, kWholeField, 0x1FF, WriteOutcome::DoesNotFit, 0xFF}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Offline, text and block writes change only the image. Writing the same text twice gives
// Unchanged the second time. Using a form that does not match the field's kind gives NoField in
// both directions.
TEST(OfflineWrites, TextsBlocksAndAddressesOnlyChangeTheImage) {
    Device device;
    const FieldRef name = *FindField("m_System.name");
    EXPECT_EQ(WriteFieldText(device, name, "Studio 4"), WriteOutcome::Written);
    EXPECT_EQ(ReadText(device.Setup(), name), "Studio 4");
    EXPECT_EQ(WriteFieldText(device, name, "Studio 4"), WriteOutcome::Unchanged);
    // A field of another kind is not written by the wrong form.
    EXPECT_EQ(WriteFieldText(device, *FindField("m_System.f3.b"), "x"), WriteOutcome::NoField);
    EXPECT_EQ(WriteFieldBits(device, name, kWholeField, 1), WriteOutcome::NoField);
    // A colour is one block of red, green and blue; no text goes there.
    const FieldRef red = *FindField("m_Hdmi.red");
    const uint8_t rgb[] = {10, 20, 30};
    // The three bytes fill m_Hdmi.red as one block. m_Hdmi.red.b then reads 30, the third of them.
    EXPECT_EQ(WriteFieldBlock(device, red, rgb), WriteOutcome::Written);
    EXPECT_EQ(ReadNumber(device.Setup(), *FindField("m_Hdmi.red.b")), 30u);
    EXPECT_EQ(WriteFieldText(device, red, "abc"), WriteOutcome::NoField);
    // None of these outcomes, NoField included, leaves an error on the device.
    EXPECT_TRUE(device.Error().empty());
}

class UnitWrites : public ::testing::TestWithParam<Via> {
protected:
    // The rig is a member that needs the link, so it is built from the test parameter in the
    // constructor rather than in SetUp.
    UnitWrites() : rig(GetParam()) {}
    void SetUp() override {
        sim::UnitSpec unitSpec;
        unitSpec.product = 26;
        // The program's own layout is too large for one LAN answer.
        if (!rig.IsUsb()) unitSpec.preset = "moved";
        ASSERT_TRUE(rig.StartAndConnect(unitSpec));
        // Reading System first loads the unit's values into the image. Clearing the messages and
        // recorded requests afterwards means each test counts only what its own writes produce.
        ASSERT_TRUE(rig.device.ReadSection(SetupSection::System, false));
        rig.ui.Clear();
        rig.unit->ClearRequests();
    }
    std::vector<uint8_t> UnitBytes(const FieldRef& field) { return zbrv::test::UnitFieldBytes(*rig.unit, field); }

    SimUnitRig rig;
};

TEST_P(UnitWrites, NumberReachesTheUnitOnceAndOnlyWhenChanged) {
    const FieldRef field = *FindField("m_System.f3.b");
    const uint8_t before = rig.device.Setup()[field.imageOffset];
    // Only the low three bits are flipped, between 3 and 4, so the write always changes the value.
    // For example, a byte of 0x13 becomes 0x14, and any other low value becomes 3.
    const uint8_t want = static_cast<uint8_t>((before & ~7u) | ((before & 7u) == 3 ? 4 : 3));
    EXPECT_EQ(WriteFieldBits(rig.device, field, {0, 3, {}}, want & 7u), WriteOutcome::Written);
    EXPECT_EQ(UnitBytes(field), std::vector<uint8_t>{want});
    // Exactly one config write reaches the unit. Repeating the same value returns Unchanged, and
    // the count stays at one.
    EXPECT_EQ(rig.ConfigWrites().size(), 1u);
    EXPECT_EQ(WriteFieldBits(rig.device, field, {0, 3, {}}, want & 7u), WriteOutcome::Unchanged);
    EXPECT_EQ(rig.ConfigWrites().size(), 1u);
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(UnitWrites, StoredFieldIsSentByItsWriteForm) {
    const FieldRef name = *FindField("m_System.name");
    (void)WriteText(rig.device.Setup(), name, "HALL");
    ASSERT_TRUE(SendStoredField(rig.device, name));
    const std::vector<uint8_t> bytes = UnitBytes(name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), std::string("HALL\0", 5));
}

TEST_P(UnitWrites, RefusedNumberIsPutBackAndShownOnce) {
    const FieldRef field = *FindField("m_System.f3.b");
    const uint8_t before = rig.device.Setup()[field.imageOffset];
    sim::Faults faults;
    // errorStatus 5 makes the simulated unit refuse the write. The image byte must then return to
    // its earlier value, and the message embeds device.Error().
    faults.errorStatus = 5;
    rig.unit->SetFaults(faults);
    EXPECT_EQ(WriteFieldBits(rig.device, field, kWholeField, before ^ 0x01u), WriteOutcome::Refused);
    EXPECT_EQ(rig.device.Setup()[field.imageOffset], before);
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Can't set parameter m_System.f3.b:\n" + rig.device.Error());
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);

    // A caller with a message of its own gets the refusal without the field message.
    rig.ui.Clear();
    // With RefusalMessage::Caller no message is shown, but the image is still restored.
    EXPECT_EQ(WriteFieldBits(rig.device, field, kWholeField, before ^ 0x01u, RefusalMessage::Caller),
              WriteOutcome::Refused);
    EXPECT_TRUE(rig.ui.Messages().empty());
    EXPECT_EQ(rig.device.Setup()[field.imageOffset], before);
}

// An older unit's m_System ends before the time source. Its record would take a write there,
// into the section behind; the write is refused before anything is sent, on both links.
TEST_P(UnitWrites, FieldsBeyondTheUnitsShorterSectionAreRefusedUnsent) {
    // A second rig with the "old" preset runs beside the fixture's own rig and uses the same link.
    SimUnitRig old(GetParam());
    sim::UnitSpec unitSpec;
    unitSpec.preset = "old";
    ASSERT_TRUE(old.StartAndConnect(unitSpec)) << old.device.Error();
    ASSERT_TRUE(old.device.ReadSection(SetupSection::System, false));
    // This confirms that System really is short, so the refusal checked below has a real cause.
    ASSERT_LE(SectionSize(old.device.Setup(), SetupSection::System), kSystemShortSize);
    old.ui.Clear();
    old.unit->ClearRequests();
    const std::vector<uint8_t> before = old.unit->ConfigRecord();

    const FieldRef timeSource = *FindField("m_System.timeSource");
    const uint8_t stored = old.device.Setup()[timeSource.imageOffset];
    // The value is chosen to differ from the stored one, so Unchanged cannot hide the refusal.
    EXPECT_EQ(WriteFieldBits(old.device, timeSource, kWholeField, stored == 2 ? 3 : 2), WriteOutcome::Refused);
    EXPECT_EQ(old.device.Error(), "Parameter does not exist in device");
    ASSERT_EQ(old.ui.Messages().size(), 1u);
    EXPECT_EQ(old.ui.Messages()[0].text,
              "Can't set parameter m_System.timeSource:\nParameter does not exist in device");
    EXPECT_EQ(old.device.Setup()[timeSource.imageOffset], stored);

    // A block that starts inside the section but runs past its end.
    const uint8_t block[4] = {1, 2, 3, 4};
    const size_t systemStart = Layout(SetupSection::System).imageOffset;
    // Four bytes starting two bytes before the short section's end would run two bytes past it, so
    // the whole block is refused.
    EXPECT_FALSE(old.device.SetBlock(block, sizeof block, SetupSection::System, systemStart + kSystemShortSize - 2));
    EXPECT_EQ(old.device.Error(), "Parameter does not exist in device");
    // What lies inside is still written.
    EXPECT_TRUE(old.device.SetBlock(block, 2, SetupSection::System, systemStart + 1));

    // Only the in-section block was sent. Neither refused write produced a config write.
    EXPECT_EQ(old.ConfigWrites().size(), 1u);
    std::vector<uint8_t> expected = before;
    const FieldRef name = *FindField("m_System.name");
    // A field's address in the unit record is the 16-bit table entry plus the field's offset
    // within its section.
    const size_t nameAddress = le::Get16(before.data() + name.tableEntry) + size_t{name.offsetInSection};
    expected[nameAddress] = 1;
    expected[nameAddress + 1] = 2;
    // The unit marks its active profile as changed by the write.
    const FieldRef profile = *FindField("m_Head.profile.number");
    const size_t profileAddress = le::Get16(before.data() + profile.tableEntry) + size_t{profile.offsetInSection};
    // The top bit is expected only when the profile number's low seven bits are nonzero. A zero
    // profile stays unmarked.
    if ((before[profileAddress] & 0x7F) != 0) expected[profileAddress] |= 0x80;
    const std::vector<uint8_t> after = old.unit->ConfigRecord();
    ASSERT_EQ(after.size(), expected.size());
    // Comparing byte by byte names the index of any byte that differs.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], expected[i]) << "record byte " << i;
}

// A refusal names the field as it was written: every index a number, whatever name the
// catalogue gives the index and however the page spelt it ("except[3 - 1 + ofs]"). The
// name does not depend on the link.
TEST(FieldRefusal, NamesTheFieldWithItsRealIndexes) {
    SimUnitRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.product = 26;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    struct Case {
        std::optional<FieldRef> field;
        std::string shown;
    };
    const Case cases[] = {
        {FindField("m_Gpi.gpi[sel]", {{"sel", 2}}), "m_Gpi.gpi[2]"},
        {FindField("m_Gpi.gpiTime[3].l"), "m_Gpi.gpiTime[3].l"},
        {FindField("m_Keybd.keybd.f[1]"), "m_Keybd.keybd.f[1]"},
        {FindField("m_Keybd.right.s.timer[5]"), "m_Keybd.right.s.timer[5]"},
        {FindField("m_Keybd.right.s.main[2]"), "m_Keybd.right.s.main[2]"},
        {FindField("m_Keybd.shift.f[0]"), "m_Keybd.shift.f[0]"},
        {FindField("m_Keybd.shift.num[9]"), "m_Keybd.shift.num[9]"},
        {FindField("m_Name.ksb.timer[0].name"), "m_Name.ksb.timer[0].name"},
        {FindField("m_Name.ksb.main[1].letter"), "m_Name.ksb.main[1].letter"},
        {FindField("m_Display.disp[m_Idx].f1.b", {{"m_Idx", 1}}), "m_Display.disp[1].f1.b"},
        {FindField("m_Display119.disp[1].f2.b"), "m_Display119.disp[1].f2.b"},
        {FindField("m_Hdmi.disp[disp].size", {{"disp", 4}}), "m_Hdmi.disp[4].size"},
        {FindField("m_Option.u.opt2.gpi[sel].except[3 - 1 + ofs].time[2 - 1].hour", {{"sel", 1}, {"ofs", 8}}),
         "m_Option.u.opt2.gpi[1].except[10].time[1].hour"},
        {FindField("m_Option.u.opt2.gpi[sel].mo[1].minute", {{"sel", 3}}), "m_Option.u.opt2.gpi[3].mo[1].minute"},
        {FindField("m_Ethernet.ntpClient.host[1].remoteIp.b[2]"), "m_Ethernet.ntpClient.host[1].remoteIp.b[2]"},
        {FindField("m_Realtime.timezone.local[loc].f1.b", {{"loc", 1}}), "m_Realtime.timezone.local[1].f1.b"},
        {FindField("m_KsbMaster.item[ksbgItem].offset.l", {{"ksbgItem", 5}}), "m_KsbMaster.item[5].offset.l"},
        {FindField("m_KsbMaster.tz[ksbgItem]", {{"ksbgItem", 6}}), "m_KsbMaster.tz[6]"},
        {FindField("m_KsbMaster.main[2]"), "m_KsbMaster.main[2]"},
        {FindField("m_Gen.ltc.channel[1].f1.b"), "m_Gen.ltc.channel[1].f1.b"},
    };
    sim::Faults faults;
    faults.errorStatus = 5;
    rig.unit->SetFaults(faults);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_TRUE(c.field);
        const FieldRef& field = *c.field;
        rig.ui.Clear();
        SetupImageBytes& image = rig.device.Setup();
        WriteOutcome outcome = WriteOutcome::NoField;
        // Each kind gets a write that always changes the value: text toggles between "Q" and "R",
        // a block flips bit 0 of its first byte, and a number is XOR-ed with 1. So the write is
        // never Unchanged and always reaches the refusing unit.
        if (field.kind == FieldKind::Text) {
            outcome = WriteFieldText(rig.device, field, ReadText(image, field) == "Q" ? "R" : "Q");
        } else if (field.kind == FieldKind::Block) {
            std::vector<uint8_t> bytes(image.begin() + field.imageOffset,
                                       image.begin() + field.imageOffset + field.width);
            bytes[0] ^= 1;
            outcome = WriteFieldBlock(rig.device, field, bytes);
        } else {
            outcome = WriteFieldBits(rig.device, field, kWholeField, ReadNumber(image, field) ^ 1u);
        }
        EXPECT_EQ(outcome, WriteOutcome::Refused);
        const auto messages = rig.ui.Messages();
        ASSERT_EQ(messages.size(), 1u);
        // The message must show the resolved indexes, and end with the device's error.
        EXPECT_EQ(messages[0].text, "Can't set parameter " + c.shown + ":\n" + rig.device.Error());
    }
}

INSTANTIATE_TEST_SUITE_P(Links, UnitWrites, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

}  // namespace
}  // namespace zbrv::testing
