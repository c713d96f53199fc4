// Profiles in simulated units: listing, storing with a description, loading, factory
// settings, units without profiles, and the typed profile numbers of the dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_sim_fixture.h"
#include "model/field_catalogue.h"
#include "model/profiles.h"
#include "model/record_bytes.h"

namespace zbrv {
namespace {

using platform::MessageIcon;
using platform::MessageResult;
using testing::SimUnitRig;
using testing::Via;

class Profiles : public ::testing::TestWithParam<Via> {
protected:
    // Starts a simulated unit with the "moved" preset and reads the Head and Meta sections; an
    // ASSERT failing here skips the test body.
    void SetUp() override {
        sim::UnitSpec unitSpec;
        unitSpec.preset = "moved";
        unitSpec.firmware = 0x0311;
        ASSERT_TRUE(rig.StartAndConnect(unitSpec)) << rig.device.Error();
        ASSERT_TRUE(rig.device.ReadSection(SetupSection::Head, true));
        ASSERT_TRUE(rig.device.ReadSection(SetupSection::Meta, true));
    }

    // Writes the name into the local Setup image, then sends the written size of that field to the
    // unit; an ASSERT here ends only this helper and the test goes on with the failure recorded.
    void Rename(const std::string& name) {
        const auto field = FindField("m_Head.profile.name");
        ASSERT_TRUE(field.has_value());
        const std::size_t size = WriteText(rig.device.Setup(), *field, name);
        ASSERT_TRUE(rig.device.SetParamText(*field, size)) << rig.device.Error();
    }

    std::string UnitProfileName(const std::vector<uint8_t>& record) {
        // The Head section's start is read from the record's entry table; the profile name is the
        // ten bytes from offset 8 of that section.
        const uint16_t head = le::Get16(record.data() + Layout(SetupSection::Head).entryOffset);
        std::string name(record.begin() + head + 8, record.begin() + head + 18);
        // The name ends at the first NUL; if there is none, find gives npos and all ten bytes are
        // kept.
        return name.substr(0, name.find('\0'));
    }

    // Looks through the unit's request log for a store command on either link: on USB 'G' and 3 in
    // bytes 1 and 2, on UDP a record packet whose payload code is kProfileStore; the size tests
    // keep the indexing in range.
    bool StoreRequestSent() const {
        for (const sim::LoggedRequest& r : rig.unit->Requests()) {
            const auto& b = r.bytes;
            if ((r.transport == sim::Transport::Usb && b.size() > 2 && b[1] == 'G' && b[2] == 3) ||
                (r.transport == sim::Transport::Udp && b.size() > kPayloadCodeAt && r.packetType == kPacketRecord &&
                 b[kPayloadCodeAt] == kProfileStore))
                return true;
        }
        return false;
    }

    // Each test gets a fresh rig on the link named by the parameter.
    SimUnitRig rig{GetParam()};
    const ProfileDescription description{"anna", {1700000000, 60}, "studio A, evening show"};
};

TEST_P(Profiles, StoredProfileCarriesItsNameAndDescription) {
    ASSERT_TRUE(CheckProfileSupport(rig.device));
    Rename("Evening");
    ASSERT_TRUE(StoreProfile(rig.device, 2, description)) << rig.device.Error();
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Profile stored\n");
    EXPECT_EQ(messages[0].icon, MessageIcon::Information);

    // Both the unit's own slot 2 and the name read back over the link must hold "Evening"; the
    // buffer is zeroed and only the seven name characters are compared.
    EXPECT_EQ(UnitProfileName(rig.unit->StoredProfile(2)), "Evening");
    uint8_t name[kProfileNameLength] = {};
    ASSERT_TRUE(rig.device.ReadStoredProfileName(2, name, sizeof name));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 7), "Evening");

    ProfileDescription stored;
    // Operator, comment and both parts of the stamp must read back unchanged.
    ASSERT_TRUE(ReadProfileDescription(rig.device, 2, stored)) << rig.device.Error();
    EXPECT_EQ(stored.operatorName, "anna");
    EXPECT_EQ(stored.comment, "studio A, evening show");
    EXPECT_EQ(stored.stamp.seconds, 1700000000);
    EXPECT_EQ(stored.stamp.bias, 60);
    EXPECT_EQ(CurrentProfileDescription(rig.device).comment, "studio A, evening show");
}

TEST_P(Profiles, ListedProfilesShowTheirNumbersAndNames) {
    Rename("Day");
    ASSERT_TRUE(StoreProfile(rig.device, 1, description));
    Rename("Night");
    ASSERT_TRUE(StoreProfile(rig.device, 2, description));
    const std::vector<StoredProfile> profiles = ListStoredProfiles(rig.device);
    // The list may hold up to five entries; the first two must be slots 1 and 2 in that order,
    // shown as "number: name".
    ASSERT_GE(profiles.size(), 2u);
    ASSERT_LE(profiles.size(), 5u);
    EXPECT_EQ(profiles[0].Text(), "1: Day");
    EXPECT_EQ(profiles[1].Text(), "2: Night");
}

TEST_P(Profiles, LoadingAProfileBringsItsConfigurationBack) {
    Rename("Day");
    ASSERT_TRUE(StoreProfile(rig.device, 1, description));
    Rename("Changed");
    // Drops the store's "Profile stored" message so that the warning is the only message counted;
    // the queued Yes answers it.
    rig.ui.Clear();
    rig.ui.QueueAnswer(MessageResult::Yes);
    ASSERT_TRUE(LoadProfile(rig.device, 1)) << rig.device.Error();
    EXPECT_EQ(UnitProfileName(rig.unit->ConfigRecord()), "Day");
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "WARNING!\n\nThe module's configuration will be replaced by\nthe configuration loaded from the "
              "selected profile.\n\nContinue?");
    // No is preselected, so the load goes ahead only on an explicit Yes.
    EXPECT_EQ(messages[0].preselected, MessageResult::No);
}

TEST_P(Profiles, FactorySettingsAreProfileZero) {
    // Slot 0's name is taken first; loading slot 0 must bring it back into the configuration
    // record after the rename.
    const std::string factory = UnitProfileName(rig.unit->StoredProfile(0));
    Rename("Changed");
    rig.ui.QueueAnswer(MessageResult::Yes);
    ASSERT_TRUE(LoadProfile(rig.device, 0)) << rig.device.Error();
    EXPECT_EQ(UnitProfileName(rig.unit->ConfigRecord()), factory);
}

TEST_P(Profiles, LoadRefusedAtTheQuestionSendsNothing) {
    // After a No answer, the unit's configuration record must be unchanged byte for byte.
    const std::vector<uint8_t> before = rig.unit->ConfigRecord();
    rig.ui.QueueAnswer(MessageResult::No);
    EXPECT_FALSE(LoadProfile(rig.device, 0));
    EXPECT_EQ(rig.unit->ConfigRecord(), before);
}

TEST_P(Profiles, ProfileTheUnitDoesNotHaveIsReported) {
    rig.ui.QueueAnswer(MessageResult::Yes);
    // The unit has no profile in slot 4: the question comes first, then an error carrying the
    // device's error text.
    EXPECT_FALSE(LoadProfile(rig.device, 4));
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "Can't load profile\n" + rig.device.Error());
    EXPECT_EQ(messages[1].icon, MessageIcon::Error);
}

TEST_P(Profiles, NegativeChoiceStoresNothing) {
    rig.unit->ClearRequests();
    // With no selection (-1) the typed text decides, and "x" parses to -1, so the store must send
    // no store request and show no message.
    EXPECT_FALSE(StoreProfile(rig.device, ChosenProfileNumber(-1, "x"), description));
    EXPECT_FALSE(StoreRequestSent());
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(Profiles, ButtonsFollowConnectionAndFirmware) {
    const ProfileButtons connected = ProfileButtonStates(rig.device);
    EXPECT_TRUE(connected.store);
    EXPECT_TRUE(connected.load);
    // A head version of 307 in the local image turns off the store button but not the load button;
    // disconnecting turns load off as well.
    le::Put16(rig.device.Setup().data() + Layout(SetupSection::Head).imageOffset + kHeadVersionOffset, 307);
    EXPECT_FALSE(ProfileButtonStates(rig.device).store);
    EXPECT_TRUE(ProfileButtonStates(rig.device).load);
    rig.device.Disconnect();
    EXPECT_FALSE(ProfileButtonStates(rig.device).load);
}

// Each Profiles test runs once over USB and once over LAN, named after the link.
INSTANTIATE_TEST_SUITE_P(Links, Profiles, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& param) { return std::string(testing::ViaName(param.param)); });

// The status knob reaches the USB commands; the logic does not depend on the link.
TEST(ProfileStore, RefusedDescriptionWriteStoresNothing) {
    SimUnitRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.preset = "moved";
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    ASSERT_TRUE(rig.device.ReadSection(SetupSection::Meta, true));
    sim::Faults faults;
    // An error status of 5 makes the unit refuse; the description write fails before the store, so
    // no store command may go out.
    faults.errorStatus = 5;
    rig.unit->SetFaults(faults);
    rig.unit->ClearRequests();
    EXPECT_FALSE(StoreProfile(rig.device, 2, {"anna", {1700000000, 60}, "new"}));
    for (const sim::LoggedRequest& r : rig.unit->Requests())
        EXPECT_FALSE(r.bytes.size() > 2 && r.bytes[1] == 'G' && r.bytes[2] == 3);
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // rfind(text, 0) == 0 tests that the message starts with this text; the device's error follows
    // it.
    EXPECT_EQ(messages[0].text.rfind("Can't set parameter m_Meta.comment:\n", 0), 0u) << messages[0].text;
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
}

class NoProfiles : public ::testing::TestWithParam<Via> {};

TEST_P(NoProfiles, UnitWithoutProfilesIsToldApart) {
    SimUnitRig rig(GetParam());
    sim::UnitSpec unitSpec;
    unitSpec.preset = "moved";
    // The unit is started without profiles, and the check must say so in one error message.
    unitSpec.profiles = false;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    EXPECT_FALSE(CheckProfileSupport(rig.device));
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The unit's firmware doesn't support profiles");
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
}

INSTANTIATE_TEST_SUITE_P(Links, NoProfiles, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& param) { return std::string(testing::ViaName(param.param)); });

TEST(ProfileNumbers, TypedTextIsReadLikeADecimalNumber) {
    struct Case {
        const char* typed;
        int number;
    };
    // Leading blanks are skipped and trailing characters ignored; 254 is kept but 255 and above
    // give -3; no digits give -1; a minus followed by digits keeps its negative value.
    for (const Case& c : {Case{"3", 3}, Case{" 7", 7}, Case{"12x", 12}, Case{"0", 0}, Case{"254", 254}, Case{"255", -3},
                          Case{"999", -3}, Case{"abc", -1}, Case{"", -1}, Case{"-", -1}, Case{"-2", -2}})
        EXPECT_EQ(ParseProfileNumber(c.typed), c.number) << c.typed;
    // A selected index of 2 gives profile 3 and the typed text is ignored; with no selection (-1)
    // the typed 9 is used.
    EXPECT_EQ(ChosenProfileNumber(2, "9"), 3);
    EXPECT_EQ(ChosenProfileNumber(-1, "9"), 9);
}

}  // namespace
}  // namespace zbrv
