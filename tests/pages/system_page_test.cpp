// The System pages: password, reboot and the identity text.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "link/device_info.h"
#include "page_rig.h"
#include "pages/cfg_system.h"
#include "pages/password_dialog.h"
#include "pages/unit_info_text.h"
#include "sim/unit_setup.h"

namespace zbrv::testing {
namespace {

using platform::MessageIcon;
using platform::MessageResult;

// The code that m_System.password holds once "No Password" is stored, and the only stored code the
// page shows as empty.
constexpr uint32_t kEmptyPasswordCode = 0x5C3E91A7u;

// Answers the password dialog with `password` (empty: "No Password").
DialogRunner EnterPassword(std::string password) {
    // The password is captured by value because the runner is only called later, when
    // ChangePassword opens the dialog, after this function has returned.
    return [password](QDialog& dialog) {
        auto& enter = dynamic_cast<CEnterPasswordDialog&>(dialog);
        if (password.empty()) {
            enter.NoPasswordBox()->setChecked(true);
        } else {
            enter.PasswordEdit()->setText(QString::fromStdString(password));
            enter.RepeatEdit()->setText(QString::fromStdString(password));
        }
        // Ok must already be enabled after filling in, so entries the dialog would not accept fail
        // the test instead of being accepted anyway.
        EXPECT_TRUE(enter.OkButton()->isEnabled());
        return static_cast<int>(QDialog::Accepted);
    };
}

// Reads the four bytes the simulated unit stores for m_System.password as a little-endian number,
// so the check sees what reached the unit and not the device's image.
uint32_t UnitPasswordCode(PageRig& rig) {
    const std::vector<uint8_t> bytes = rig.UnitBytes(*FindField("m_System.password"));
    return le::Get32(bytes.data());
}

// Runs each password test over USB and over LAN. The rig is built in the constructor from
// GetParam; SetUp connects, shows CCfgSystem and clears the messages of connecting, so each test
// sees only its own.
class SystemPassword : public ::testing::TestWithParam<Via> {
protected:
    SystemPassword() : rig(GetParam()) {}
    void SetUp() override {
        ASSERT_TRUE(rig.StartAndConnect({}));
        page = rig.Show<CCfgSystem>("CCfgSystem");
        ASSERT_NE(page, nullptr);
        rig.ui.Clear();
    }
    // A stored password sets the global code that later requests use, so it goes back to 0 before
    // the next test.
    void TearDown() override { SetGlobalPasswordCode(0); }

    PageRig rig;
    CCfgSystem* page = nullptr;
};

TEST_P(SystemPassword, NewPasswordIsStoredAsItsCodeAndLaterRequestsStillReachTheUnit) {
    {
        // The runner answers the dialog that ChangePassword opens. Its scope ends before the next
        // change, so each change gets its own answer.
        const ScopedDialogRunner runner(EnterPassword("secret"));
        page->ChangePassword();
    }
    EXPECT_TRUE(rig.ui.Messages().empty());
    EXPECT_EQ(UnitPasswordCode(rig), PasswordCode("secret"));
    EXPECT_EQ(page->PasswordState()->text(), "Password is set");
    EXPECT_TRUE(page->ChangePasswordButton()->isEnabled());

    // Clearing it again needs the new code on the LAN.
    {
        const ScopedDialogRunner runner(EnterPassword(""));
        page->ChangePassword();
    }
    EXPECT_TRUE(rig.ui.Messages().empty());
    EXPECT_EQ(UnitPasswordCode(rig), kEmptyPasswordCode);
    EXPECT_EQ(page->PasswordState()->text(), "Password is empty");
}

// Only the code a unit stores for "no password" reads as empty; a stored 0 is the code of
// some password like any other.
TEST_P(SystemPassword, OnlyTheEmptyPasswordsCodeShowsEmpty) {
    struct Case {
        const char* code;
        const char* shown;
    };
    // Each case builds its own rig, because the code must be in the unit before Connect reads its
    // configuration.
    for (const Case& c : {Case{"0", "Password is set"}, Case{"0x5C3E91A7", "Password is empty"}}) {
        SCOPED_TRACE(c.code);
        PageRig stored(GetParam());
        sim::SetupWrite code;
        std::string error;
        // Turns the field path and the text of the value into the unit's entry, offset and bytes,
        // or fails with a reason in error.
        ASSERT_TRUE(sim::ResolveSetupWrite("m_System.password", c.code, code, error)) << error;
        // The unit's own password setting would take the place of a setup value.
        ASSERT_TRUE(stored.Start({}));
        ASSERT_TRUE(stored.unit->SetConfigBytes(code.entry, code.offset, code.bytes));
        ASSERT_TRUE(stored.Device().Connect());
        auto* shown = stored.Show<CCfgSystem>("CCfgSystem");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->PasswordState()->text(), c.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, SystemPassword, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

// Ok needs both edits equal and not empty, or No Password checked. Checking the box disables the
// edit and makes Password() empty even with text left in it; unchecking it with unequal edits
// disables Ok again.
TEST(SystemPasswordDialog, OkOnlyForTwoEqualTextsOrNoPassword) {
    TestApp();
    CEnterPasswordDialog dialog;
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.PasswordEdit()->setText("abc");
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.RepeatEdit()->setText("abd");
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.RepeatEdit()->setText("abc");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.Password(), "abc");
    dialog.NoPasswordBox()->setChecked(true);
    EXPECT_FALSE(dialog.PasswordEdit()->isEnabled());
    EXPECT_EQ(dialog.Password(), "");
    dialog.PasswordEdit()->setText("");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.NoPasswordBox()->setChecked(false);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
}

// The unit refuses the write with error status 2. The result must be one message, the old code
// left in the image, and a global code that stays 0.
TEST(SystemPasswordRefusal, SaysSoAndKeepsTheOldCode) {
    PageRig rig(Via::Usb);
    ASSERT_TRUE(rig.StartAndConnect({}));
    auto* page = rig.Show<CCfgSystem>("CCfgSystem");
    const uint32_t before = UnitPasswordCode(rig);
    rig.ui.Clear();
    sim::Faults faults;
    faults.errorStatus = 2;
    rig.unit->SetFaults(faults);
    const ScopedDialogRunner runner(EnterPassword("secret"));
    page->ChangePassword();
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    EXPECT_EQ(rig.ui.Messages()[0].text, "Could not set password.");
    EXPECT_EQ(ReadNumber(rig.Device().Setup(), *FindField("m_System.password")), before);
    EXPECT_EQ(GlobalPasswordCode(), 0u);
}

TEST(SystemPoeReboot, AsksFirstAndReports) {
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.product = 26;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    auto* page = rig.Show<CCfgSystemPoe>("CCfgSystemPoe");
    ASSERT_NE(page, nullptr);
    rig.ui.Clear();
    const uint32_t restarts = rig.unit->State().restarts;

    // The answer No must leave the unit's restart count unchanged. After Yes, the question is the
    // first message and the report the second.
    rig.ui.QueueAnswer(MessageResult::No);
    page->RebootUnit();
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    EXPECT_EQ(rig.ui.Messages()[0].text, "WARNING!\n\nThe module will stop working while rebooting.\n\nContinue?");
    EXPECT_EQ(rig.unit->State().restarts, restarts);

    rig.ui.Clear();
    rig.ui.QueueAnswer(MessageResult::Yes);
    page->RebootUnit();
    ASSERT_EQ(rig.ui.Messages().size(), 2u);
    EXPECT_EQ(rig.ui.Messages()[1].text, "Device rebooted. Please reconnect.");
}

TEST(SystemInfo, IdentityTextWithAndWithoutUnit) {
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.firmware = 0x0311;
    ASSERT_TRUE(rig.Start(unitSpec));
    // Offline: the version from m_Head and the product from m_Konst of the image.
    SetupImageBytes& image = rig.Device().Setup();
    // Offline the version is read from the image: 0x0119 shows as high byte 1 and low byte 0x19,
    // that is 1.25, and product byte 0 shows as Unknown.
    le::Put16(image.data() + Layout(SetupSection::Head).imageOffset + kHeadVersionOffset, 0x0119);
    image[Layout(SetupSection::Konst).imageOffset + kKonstProductOffset] = 0;
    std::string text;
    EXPECT_TRUE(UnitInfoText(rig.Device(), text));
    EXPECT_EQ(text, "Device Type\t\tUnknown\nFirmware Version\t1.25\n\n");

    // Once connected, the text carries the unit's firmware 0x0311 from the spec, shown as 3.17.
    ASSERT_TRUE(rig.Device().Connect());
    // No unit command reports the build number: the version goes without it, and the
    // function says so.
    EXPECT_FALSE(UnitInfoText(rig.Device(), text));
    // rfind from position 0 can only match at the start, so this checks that the text begins with
    // the Device Type line.
    EXPECT_EQ(text.rfind("Device Type\t\t", 0), 0u);
    EXPECT_NE(text.find("\nFirmware Version\t3.17\n"), std::string::npos) << text;
}

// The System page of a connected unit shows its version without a build number it cannot
// have, over either link.
TEST(SystemInfo, PageShowsTheVersionWithoutAnUnknownBuild) {
    for (Via via : {Via::Usb, Via::Lan}) {
        PageRig rig(via);
        ASSERT_TRUE(rig.StartAndConnect({}));
        auto* page = rig.Show<CCfgSystem>("CCfgSystem");
        ASSERT_NE(page, nullptr);
        std::string shown;
        // Keeps the text of the last label that contains Firmware Version. shown stays empty if no
        // label does, and the find below then fails.
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text().contains("Firmware Version")) shown = label->text().toStdString();
        EXPECT_NE(shown.find("Firmware Version\t3.17\n"), std::string::npos) << ViaName(via) << ": " << shown;
        EXPECT_EQ(shown.find("-1"), std::string::npos) << ViaName(via) << ": " << shown;
    }
}

TEST(SystemInfo, OptionLines) {
    // OptionLine gives an empty text for 0, a tab-aligned name for the codes it knows, such as 12
    // and 19, and the bare number for others, such as 42.
    EXPECT_EQ(OptionLine(0), "");
    EXPECT_EQ(OptionLine(12), "Option\t\t\tNTP Server\n");
    EXPECT_EQ(OptionLine(19), "Option\t\t\tTimer Request 3 (R3)\n");
    EXPECT_EQ(OptionLine(42), "Option\t\t\t42\n");
}

}  // namespace
}  // namespace zbrv::testing
