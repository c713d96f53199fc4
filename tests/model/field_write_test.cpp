// The one field-write path: what reaches the image, what reaches the unit, and what a
// refusal leaves behind.
#include "model/field_write.h"

#include <gtest/gtest.h>

#include "device_sim_fixture.h"
#include "model/field_catalogue.h"

namespace zbrv::testing {
namespace {

using platform::MessageIcon;

// A device with no unit attached keeps every write in its image: the offline case.
struct BitsCase {
    const char* name;
    uint8_t before;
    BitGroup bits;
    uint32_t value;
    WriteOutcome outcome;
    uint8_t after;
};

class OfflineBits : public ::testing::TestWithParam<BitsCase> {};

TEST_P(OfflineBits, StoresTheGroupAndKeepsTheOtherBits) {
    const BitsCase& c = GetParam();
    Device device;
    const FieldRef field = *FindField("m_System.f3.b");
    device.Setup()[field.imageOffset] = c.before;
    EXPECT_EQ(WriteFieldBits(device, field, c.bits, c.value), c.outcome);
    EXPECT_EQ(device.Setup()[field.imageOffset], c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OfflineBits,
    ::testing::Values(BitsCase{"GroupMerged", 0xA8, {0, 3, {}}, 3, WriteOutcome::Written, 0xAB},
                      BitsCase{"SameValue", 0x05, {0, 3, {}}, 5, WriteOutcome::Unchanged, 0x05},
                      BitsCase{"HighGroup", 0x0F, {4, 2, {}}, 2, WriteOutcome::Written, 0x2F},
                      BitsCase{"TooWideIsCut", 0x00, {0, 2, {}}, 5, WriteOutcome::DoesNotFit, 0x01},
                      BitsCase{"WholeByte", 0x12, kWholeField, 0xFE, WriteOutcome::Written, 0xFE},
                      BitsCase{"WholeByteTooWide", 0x12, kWholeField, 0x1FF, WriteOutcome::DoesNotFit, 0xFF}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(OfflineWrites, TextsBlocksAndAddressesOnlyChangeTheImage) {
    Device device;
    const FieldRef name = *FindField("m_System.name");
    EXPECT_EQ(WriteFieldText(device, name, "Studio 4"), WriteOutcome::Written);
    EXPECT_EQ(ReadText(device.Setup(), name), "Studio 4");
    EXPECT_EQ(WriteFieldText(device, name, "Studio 4"), WriteOutcome::Unchanged);
    // A field of another kind is not written by the wrong form.
    EXPECT_EQ(WriteFieldText(device, *FindField("m_System.f3.b"), "x"), WriteOutcome::NoField);
    EXPECT_EQ(WriteFieldBits(device, name, kWholeField, 1), WriteOutcome::NoField);
    EXPECT_TRUE(device.Error().empty());
}

class UnitWrites : public ::testing::TestWithParam<Via> {
protected:
    UnitWrites() : rig(GetParam()) {}
    void SetUp() override {
        sim::UnitSpec unitSpec;
        unitSpec.product = 26;
        // The program's own layout is too large for one LAN answer.
        if (!rig.IsUsb()) unitSpec.preset = "moved";
        ASSERT_TRUE(rig.StartAndConnect(unitSpec));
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
    const uint8_t want = static_cast<uint8_t>((before & ~7u) | ((before & 7u) == 3 ? 4 : 3));
    EXPECT_EQ(WriteFieldBits(rig.device, field, {0, 3, {}}, want & 7u), WriteOutcome::Written);
    EXPECT_EQ(UnitBytes(field), std::vector<uint8_t>{want});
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
    EXPECT_EQ(WriteFieldBits(rig.device, field, kWholeField, before ^ 0x01u, RefusalMessage::Caller),
              WriteOutcome::Refused);
    EXPECT_TRUE(rig.ui.Messages().empty());
    EXPECT_EQ(rig.device.Setup()[field.imageOffset], before);
}

// An older unit's m_System ends before the time source. Its record would take a write there,
// into the section behind; the write is refused before anything is sent, on both links.
TEST_P(UnitWrites, FieldsBeyondTheUnitsShorterSectionAreRefusedUnsent) {
    SimUnitRig old(GetParam());
    sim::UnitSpec unitSpec;
    unitSpec.preset = "old";
    ASSERT_TRUE(old.StartAndConnect(unitSpec)) << old.device.Error();
    ASSERT_TRUE(old.device.ReadSection(SetupSection::System, false));
    ASSERT_LE(SectionSize(old.device.Setup(), SetupSection::System), kSystemShortSize);
    old.ui.Clear();
    old.unit->ClearRequests();
    const std::vector<uint8_t> before = old.unit->ConfigRecord();

    const FieldRef timeSource = *FindField("m_System.timeSource");
    const uint8_t stored = old.device.Setup()[timeSource.imageOffset];
    EXPECT_EQ(WriteFieldBits(old.device, timeSource, kWholeField, stored == 2 ? 3 : 2), WriteOutcome::Refused);
    EXPECT_EQ(old.device.Error(), "Parameter does not exist in device");
    ASSERT_EQ(old.ui.Messages().size(), 1u);
    EXPECT_EQ(old.ui.Messages()[0].text,
              "Can't set parameter m_System.timeSource:\nParameter does not exist in device");
    EXPECT_EQ(old.device.Setup()[timeSource.imageOffset], stored);

    // A block that starts inside the section but runs past its end.
    const uint8_t block[4] = {1, 2, 3, 4};
    const size_t systemStart = Layout(SetupSection::System).imageOffset;
    EXPECT_FALSE(old.device.SetBlock(block, sizeof block, SetupSection::System, systemStart + kSystemShortSize - 2));
    EXPECT_EQ(old.device.Error(), "Parameter does not exist in device");
    // What lies inside is still written.
    EXPECT_TRUE(old.device.SetBlock(block, 2, SetupSection::System, systemStart + 1));

    EXPECT_EQ(old.ConfigWrites().size(), 1u);
    std::vector<uint8_t> expected = before;
    const FieldRef name = *FindField("m_System.name");
    const size_t nameAddress = le::Get16(before.data() + name.tableEntry) + size_t{name.offsetInSection};
    expected[nameAddress] = 1;
    expected[nameAddress + 1] = 2;
    // The unit marks its active profile as changed by the write.
    const FieldRef profile = *FindField("m_Head.profile.number");
    const size_t profileAddress = le::Get16(before.data() + profile.tableEntry) + size_t{profile.offsetInSection};
    if ((before[profileAddress] & 0x7F) != 0) expected[profileAddress] |= 0x80;
    const std::vector<uint8_t> after = old.unit->ConfigRecord();
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], expected[i]) << "record byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Links, UnitWrites, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

}  // namespace
}  // namespace zbrv::testing
