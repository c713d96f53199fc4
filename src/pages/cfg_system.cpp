// The System pages.
#include "pages/cfg_system.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "link/device_info.h"
#include "model/device.h"
#include "model/field_write.h"
#include "model/product_table.h"
#include "model/value_lists.h"
#include "pages/dialog_runner.h"
#include "pages/password_dialog.h"
#include "pages/property_sheet_cfg.h"
#include "pages/unit_info_text.h"
#include "platform/ui_hooks.h"

namespace zbrv {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// Both page variants bind the name through this path, and OnBoundFieldWritten matches a written
// binding against it by string comparison.
constexpr const char* kNameField = "m_System.name";
constexpr const char* kPasswordField = "m_System.password";
// What a unit stores for "no password"; sending it clears the password.
constexpr uint32_t kEmptyPasswordCode = 0x5C3E91A7u;
// A unit whose m_System is shorter keeps no password.
constexpr uint16_t kPasswordSystemSize = 20;
// The HDMI controller, whose software carries third-party credits.
constexpr int kCreditsProduct = 90;

// The plain page binds only the name; the PoE list repeats that binding and adds a combo over
// Bits(0, 2) of m_System.f3.b.
const FieldBinding kSystemControls[] = {Text("Name:", kNameField)};
const FieldBinding kSystemPoeControls[] = {
    Text("Name:", kNameField),
    Combo("PoE Compatibility:", "m_System.f3.b", Bits(0, 2), lists::kPoeCompatibility),
};

}  // namespace

// Delegates to the protected constructor, so both variants build the same layout and differ only
// in their bindings.
CCfgSystem::CCfgSystem(QWidget* parent) : CCfgSystem(kSystemControls, parent) {}

CCfgSystem::CCfgSystem(std::span<const FieldBinding> controls, QWidget* parent)
    : CPropertyPageCfg(tr("System"), parent) {
    // The page stacks four parts from the top: the form of bound controls, the password row, the
    // identity text and the button row, with a final stretch that keeps them at the top.
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    AddBindings(form, controls);
    column->addLayout(form);

    auto* password = new QHBoxLayout;
    m_PasswordState = new QLabel(this);
    m_PasswordState->setProperty(kUnitValueProperty, true);
    m_ChangePassword = new QPushButton(tr("&Change..."), this);
    password->addWidget(new QLabel(tr("Password:"), this));
    password->addWidget(m_PasswordState, 1);
    password->addWidget(m_ChangePassword);
    column->addLayout(password);

    m_Info = new QLabel(this);
    m_Info->setProperty(kUnitValueProperty, true);
    m_Info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_Info);

    auto* buttons = new QHBoxLayout;
    m_Reboot = new QPushButton(tr("&Reboot"), this);
    m_Credits = new QPushButton(tr("C&redits..."), this);
    // Stays hidden until ShowValues finds the product code kCreditsProduct in the Konst section.
    m_Credits->setVisible(false);
    buttons->addWidget(m_Reboot);
    buttons->addWidget(m_Credits);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    connect(m_ChangePassword, &QPushButton::clicked, this, [this] { ChangePassword(); });
    connect(m_Reboot, &QPushButton::clicked, this, [this] { RebootUnit(); });
    connect(m_Credits, &QPushButton::clicked, this, [this] {
        platform::ShowMessage(
            "This unit's software contains the Liberation and Bitstream Vera fonts.\n"
            "See the unit's documentation for their licences.",
            MessageIcon::Information);
    });
}

// Konst is read along with System because ShowValues takes the product code from it; the result is
// whatever ReadSections reports.
bool CCfgSystem::ReadFromUnit() { return ReadSections({SetupSection::System, SetupSection::Konst}); }

void CCfgSystem::ShowValues() {
    // Bound controls are refreshed first, so they still update when no device is attached and the
    // rest of the method is skipped.
    ShowBoundValues();
    Device* device = GetDevice();
    if (!device) return;
    const SetupImageBytes& image = device->Setup();
    const std::optional<FieldRef> password = Field(kPasswordField);
    // A missing password field gives code 0, which is not kEmptyPasswordCode and so shows
    // "Password is set".
    const uint32_t code = password ? FieldValue(*password) : 0;
    // Only the code the unit keeps for "no password" reads as empty; a stored 0 is not that
    // code, so the unit holds some password.
    m_PasswordState->setText(code == kEmptyPasswordCode ? tr("Password is empty") : tr("Password is set"));
    // The password can be changed only when both hold; for example, a unit with an Ethernet
    // section whose System section is 18 bytes gets the state label and the button disabled.
    const bool passwordKept =
        device->HasEthernetSection() && SectionSize(image, SetupSection::System) >= kPasswordSystemSize;
    m_ChangePassword->setEnabled(passwordKept);
    m_PasswordState->setEnabled(passwordKept);

    std::string info;
    (void)UnitInfoText(*device, info);  // a build number that cannot be read is left out
    m_Info->setText(QString::fromStdString(info));
    // Reads the product byte straight from the image at the Konst section's offset plus
    // kKonstProductOffset; code 90 shows the Credits button, any other code hides it.
    const int product = image[Layout(SetupSection::Konst).imageOffset + kKonstProductOffset];
    m_Credits->setVisible(product == kCreditsProduct);
    OfferUnitCommand(m_Reboot);
}

// Only Written or Refused outcomes of the name binding refresh the sheet's title; Unchanged and
// other outcomes leave it, as does a page with no sheet.
void CCfgSystem::OnBoundFieldWritten(const FieldBinding& binding, WriteOutcome outcome) {
    // The title shows the unit's name.
    if (std::string_view(binding.field) == kNameField &&
        (outcome == WriteOutcome::Written || outcome == WriteOutcome::Refused) && Sheet()) {
        Sheet()->OnUnitNameChanged();
    }
}

// Returns without a dialog when there is no device or the unit has no password field; a cancelled
// dialog writes nothing.
void CCfgSystem::ChangePassword() {
    Device* device = GetDevice();
    const std::optional<FieldRef> field = Field(kPasswordField);
    if (!device || !field) return;
    CEnterPasswordDialog dialog(this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    const std::string text = dialog.Password();
    // An empty entry is sent as the unit's "no password" code; any other text goes through
    // PasswordCode.
    const uint32_t code = text.empty() ? kEmptyPasswordCode : PasswordCode(text);
    // This write has its own message instead of the field message.
    const WriteOutcome outcome = WriteFieldBits(*device, *field, kWholeField, code, RefusalMessage::Caller);
    // Runs for every outcome except Unchanged, failed writes included, and before the failure
    // message is shown.
    if (outcome != WriteOutcome::Unchanged) OnFieldWritten();
    // On failure the global password code is left as it was, and ShowValues puts the display back
    // to the unit's current state.
    if (outcome != WriteOutcome::Written && outcome != WriteOutcome::Unchanged) {
        platform::ShowMessage("Could not set password.", MessageIcon::Warning);
        ShowValues();
        return;
    }
    // Later requests must carry the new code to reach the unit; none for no password.
    SetGlobalPasswordCode(text.empty() ? 0 : code);
    ShowValues();
}

// Reboots without asking; only a failure is reported.
void CCfgSystem::RebootUnit() {
    Device* device = GetDevice();
    if (!device) return;
    // The wait cursor lasts until the end of the method, covering the Reboot call.
    const platform::WaitCursor wait;
    if (!device->Reboot()) platform::ShowMessage("Could not reboot.", MessageIcon::Warning);
}

CCfgSystemPoe::CCfgSystemPoe(QWidget* parent) : CCfgSystem(kSystemPoeControls, parent) {}

void CCfgSystemPoe::RebootUnit() {
    Device* device = GetDevice();
    if (!device) return;
    const MessageResult answer =
        platform::ShowMessage("WARNING!\n\nThe module will stop working while rebooting.\n\nContinue?",
                              MessageIcon::Warning, MessageButtons::YesNo);
    if (answer != MessageResult::Yes) return;
    // The inner block ends the wait cursor before the result message appears, so the message is
    // not shown under a busy cursor.
    bool rebooted = false;
    {
        const platform::WaitCursor wait;
        rebooted = device->Reboot();
    }
    platform::ShowMessage(rebooted ? "Device rebooted. Please reconnect." : "Could not reboot.",
                          rebooted ? MessageIcon::Information : MessageIcon::Warning);
}

}  // namespace zbrv
