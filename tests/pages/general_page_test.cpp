// The profile page: which buttons are usable, and storing and loading profiles through its
// dialogs.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "model/profiles.h"
#include "page_rig.h"
#include "pages/cfg_general.h"
#include "pages/profile_dialogs.h"

namespace zbrv::testing {
namespace {

using platform::MessageIcon;
using platform::MessageResult;

// One row of the enable table: name becomes the suffix of the test's name, connect chooses
// StartAndConnect over Start, firmware goes into the simulated unit's spec, and store and load are
// the enabled states the two buttons must show.
struct EnableCase {
    const char* name;
    bool connect;
    uint16_t firmware;
    bool store;
    bool load;
};

class GeneralEnable : public ::testing::TestWithParam<EnableCase> {};

// Each row builds its own USB rig. Without a connection the unit is only started, so both buttons
// must come out disabled whatever the firmware.
TEST_P(GeneralEnable, ButtonsFollowConnectionAndFirmware) {
    const EnableCase& c = GetParam();
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.firmware = c.firmware;
    ASSERT_TRUE(c.connect ? rig.StartAndConnect(unitSpec) : rig.Start(unitSpec));
    auto* page = rig.Show<CCfgGeneral>("CCfgGeneral");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->StoreButton()->isEnabled(), c.store);
    EXPECT_EQ(page->LoadButton()->isEnabled(), c.load);
}

// Store is enabled only on the connected row with firmware 308. Firmware 307 still allows loading,
// and with no connection both buttons stay off. The lambda turns each row's name into the test's
// name, e.g. Firmware151.
INSTANTIATE_TEST_SUITE_P(Units, GeneralEnable,
                         ::testing::Values(EnableCase{"Firmware152", true, 308, true, true},
                                           EnableCase{"Firmware151", true, 307, false, true},
                                           EnableCase{"NoUnit", false, 0x0311, false, false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

class GeneralProfiles : public ::testing::TestWithParam<Via> {
protected:
    // The rig is built in the constructor from the link parameter, so every test below runs once
    // over USB and once over LAN.
    GeneralProfiles() : rig(GetParam()) {}
    void SetUp() override {
        ASSERT_TRUE(rig.StartAndConnect({}));
        page = rig.Show<CCfgGeneral>("CCfgGeneral");
        ASSERT_NE(page, nullptr);
        // Drops the messages raised while connecting and showing the page, so each test sees only
        // what its own actions raised.
        rig.ui.Clear();
    }
    // Returns a reference into the simulated device's setup image inside the head section, so a
    // test can change the value the page reads without going through the page.
    uint8_t& HeadProfileByte() { return rig.Device().Setup()[Layout(SetupSection::Head).imageOffset + 7]; }

    PageRig rig;
    CCfgGeneral* page = nullptr;
};

TEST_P(GeneralProfiles, StoreWritesTheDescriptionAndStoresTheChosenProfile) {
    // The runner answers the store dialog in place of a user: it fills the dialog's fields and
    // returns Accepted as the dialog's result.
    const ScopedDialogRunner runner([](QDialog& dialog) {
        auto& store = dynamic_cast<CStoreProfileDialog&>(dialog);
        // Typed: a LAN unit lists no profile that was never stored.
        store.ProfileBox()->setCurrentIndex(-1);
        store.ProfileBox()->setEditText("2");
        // Comment and operator are written to the unit before the profile is stored, which the
        // checks on the setup image below rely on.
        store.CommentEdit()->setText("Before the show");
        store.OperatorEdit()->setText("Night shift");
        return static_cast<int>(QDialog::Accepted);
    });
    page->StoreProfile();
    const auto messages = rig.ui.Messages();
    ASSERT_FALSE(messages.empty());
    // The comparison is exact, so the trailing newline is part of the expected text.
    EXPECT_EQ(messages.back().text, "Profile stored\n");
    EXPECT_EQ(messages.back().icon, MessageIcon::Information);
    // 2 is the number typed above. An empty vector would mean nothing was stored under it.
    const std::vector<uint8_t> stored = rig.unit->StoredProfile(2);
    ASSERT_FALSE(stored.empty());
    // The stored record carries the description that was written before storing.
    EXPECT_EQ(ReadText(rig.Device().Setup(), *FindField("m_Meta.comment")), "Before the show");
    // Only the first byte of the operator field is checked: 'N' from "Night shift".
    EXPECT_EQ(rig.UnitBytes(*FindField("m_Meta.Operator")).at(0), 'N');
    EXPECT_EQ(page->Description().CommentLabel()->text(), "Before the show");
    // Storing a profile leaves the sheet marked as modified.
    EXPECT_TRUE(rig.sheet->IsModified());
}

TEST_P(GeneralProfiles, TypedNumberThatIsNoNumberStoresNothing) {
    const ScopedDialogRunner runner([](QDialog& dialog) {
        auto& store = dynamic_cast<CStoreProfileDialog&>(dialog);
        store.ProfileBox()->setCurrentIndex(-1);
        store.ProfileBox()->setEditText("x");
        return static_cast<int>(QDialog::Accepted);
    });
    std::vector<std::vector<uint8_t>> before;
    // Snapshots every listed profile, 1 through kMaxListedProfiles. The vector is 0-based, so
    // profile n sits at n - 1 in the check below.
    for (uint8_t n = 1; n <= kMaxListedProfiles; ++n) before.push_back(rig.unit->StoredProfile(n));
    page->StoreProfile();
    // Any message but the success one is allowed here.
    for (const auto& message : rig.ui.Messages()) EXPECT_NE(message.text, "Profile stored\n");
    for (uint8_t n = 1; n <= kMaxListedProfiles; ++n) EXPECT_EQ(rig.unit->StoredProfile(n), before[n - 1u]);
}

TEST_P(GeneralProfiles, TypedNumberHasAtMostThreeCharactersButEntriesShowWhole) {
    const ScopedDialogRunner runner([](QDialog& dialog) {
        auto& store = dynamic_cast<CStoreProfileDialog&>(dialog);
        store.ProfileBox()->setCurrentIndex(-1);
        store.ProfileBox()->clearEditText();
        store.ProfileBox()->lineEdit()->insert("12");  // typed: checked like keys
        store.ProfileBox()->lineEdit()->insert("3");
        // The fourth character is refused, so inserting "12", "3" and "4" leaves "123" and the
        // profile number 123.
        store.ProfileBox()->lineEdit()->insert("4");
        EXPECT_EQ(store.ProfileBox()->currentText(), "123");
        EXPECT_EQ(store.ProfileNumber(), 123);
        // A LAN unit may list no entries at all, so the entry check runs only when the box has
        // one.
        if (store.ProfileBox()->count() > 0) {
            store.ProfileBox()->setCurrentIndex(0);
            // An entry's text starts with "1: " and goes on after it, yet its number is 1:
            // ProfileNumber reads the number, not the whole caption.
            EXPECT_EQ(store.ProfileNumber(), 1);
            EXPECT_EQ(store.ProfileBox()->currentText().left(3), "1: ");
        }
        // Rejected, so StoreProfile returns without storing anything.
        return static_cast<int>(QDialog::Rejected);
    });
    page->StoreProfile();
}

TEST_P(GeneralProfiles, LoadAsksThenLoadsAndRebuildsTheFollowingPages) {
    const ScopedDialogRunner runner([](QDialog& dialog) {
        auto& load = dynamic_cast<CLoadProfileDialog&>(dialog);
        // The load list starts with the factory settings, whose profile number is 0.
        EXPECT_EQ(load.ProfileBox()->itemText(0), "Factory Settings");
        load.ProfileBox()->setCurrentIndex(0);
        EXPECT_EQ(load.ProfileNumber(), 0);
        return static_cast<int>(QDialog::Accepted);
    });
    // Queued before LoadProfile so that the warning asking whether to continue gets Yes.
    rig.ui.QueueAnswer(MessageResult::Yes);
    page->LoadProfile();
    const auto messages = rig.ui.Messages();
    // The warning is the only message, so a load that goes through raises none of its own.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "WARNING!\n\nThe module's configuration will be replaced by\nthe configuration loaded from the "
              "selected profile.\n\nContinue?");
    // One accepted load rebuilds the following pages once.
    EXPECT_EQ(rig.sheet->rebuilds, 1);

    rig.ui.Clear();
    // This time the warning is answered No.
    rig.ui.QueueAnswer(MessageResult::No);
    page->LoadProfile();
    EXPECT_EQ(rig.sheet->rebuilds, 1);  // declined: nothing loaded, nothing rebuilt
}

TEST_P(GeneralProfiles, ModifiedNoteFollowsTheHeadByte) {
    // 0x82 and 0x02 differ only in bit 7 (0x80). The note is shown while that bit is set and
    // hidden while it is clear.
    HeadProfileByte() = 0x82;
    // The byte was changed in the image directly, so ShowValues must run before the page reflects
    // it.
    page->ShowValues();
    EXPECT_FALSE(page->ModifiedNote()->isHidden());
    EXPECT_EQ(page->ModifiedNote()->text(), "The profile has been modified");
    HeadProfileByte() = 0x02;
    page->ShowValues();
    EXPECT_TRUE(page->ModifiedNote()->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Links, GeneralProfiles, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

TEST(GeneralProfileSupport, UnitWithoutProfilesIsToldAndNothingIsSent) {
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    // The simulated unit reports no profile support.
    unitSpec.profiles = false;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    auto* page = rig.Show<CCfgGeneral>("CCfgGeneral");
    // Messages and the unit's request log are cleared after connecting, so the counts checked
    // below start from zero.
    rig.ui.Clear();
    rig.unit->ClearRequests();
    bool dialogShown = false;
    const ScopedDialogRunner runner([&](QDialog&) {
        dialogShown = true;
        return static_cast<int>(QDialog::Accepted);
    });
    page->StoreProfile();
    // The support check comes before the dialog, so the runner is never called.
    EXPECT_FALSE(dialogShown);
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    EXPECT_EQ(rig.ui.Messages()[0].text, "The unit's firmware doesn't support profiles");
    EXPECT_EQ(rig.ui.Messages()[0].icon, MessageIcon::Error);
    // No configuration write reaches the unit.
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
}

}  // namespace
}  // namespace zbrv::testing
