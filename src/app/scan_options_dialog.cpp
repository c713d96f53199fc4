// The "Scan Options" dialog on Qt Widgets; its rules live in scan_options.cpp.
#include "app/scan_options_dialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/settings.h"
#include "platform/ui_hooks.h"

namespace zbrv::app {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// stored_ holds the options loaded at opening, with the recover flag passed in, and serves as the
// baseline that Apply and reject compare against.
ScanOptionsDialog::ScanOptionsDialog(platform::Settings& settings, bool recover, QWidget* parent)
    : QDialog(parent), settings_(settings), stored_(LoadScanOptions(settings, recover)) {
    setWindowTitle("Scan Options");
    scanUsb_ = new QCheckBox("Scan for USB devices");
    // Object names let each control be found by name with QObject::findChild.
    scanUsb_->setObjectName("scanUsb");
    doBroadcast_ = new QCheckBox("Scan for local Ethernet devices");
    doBroadcast_->setObjectName("doBroadcast");
    useList_ = new QCheckBox("Scan for these Ethernet devices:");
    useList_->setObjectName("useList");
    hosts_ = new QPlainTextEdit;
    hosts_->setObjectName("hosts");
    hosts_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    hosts_->setMinimumSize(260, 140);
    recover_ = new QCheckBox("Recover misconfigured modules");
    recover_->setObjectName("recover");
    instructionsButton_ = new QPushButton("Instructions ->");
    instructionsButton_->setObjectName("instructions");
    auto* apply = new QPushButton("Apply");
    apply->setObjectName("apply");
    apply->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("cancel");

    // CRLF pairs become plain newlines, so each line break appears once in the label.
    instructions_ = new QLabel(QString::fromStdString(ScanInstructionsText()).replace("\r\n", "\n"));
    instructions_->setObjectName("instructionsPanel");
    instructions_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    instructions_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    instructions_->setFrameShape(QFrame::StyledPanel);
    instructions_->setMargin(6);
    // Hidden at first; ToggleInstructions shows it to the right of the controls.
    instructions_->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(instructionsButton_);
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    auto* left = new QVBoxLayout;
    left->addWidget(scanUsb_);
    left->addWidget(doBroadcast_);
    left->addWidget(useList_);
    // Stretch factor 1 gives the host list all the extra height of the column.
    left->addWidget(hosts_, 1);
    left->addWidget(recover_);
    left->addLayout(buttons);
    auto* outer = new QHBoxLayout(this);
    outer->addLayout(left);
    outer->addWidget(instructions_);
    // With a fixed-size constraint the dialog follows its layout's size hint, so showing or hiding
    // the instructions widens or narrows the window.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The boxes are set before their signals are connected, so these calls do not trigger the
    // unchecking rule; the host edit is brought up to date once, by hand.
    scanUsb_->setChecked(stored_.scanUsb);
    doBroadcast_->setChecked(stored_.doBroadcast);
    useList_->setChecked(stored_.useList);
    recover_->setChecked(stored_.recover);
    hosts_->setPlainText(QString::fromStdString(stored_.hostText));
    UpdateHostEdit();

    // recover_ is left out of this loop because it does not take part in the rule that one scan
    // box stays checked.
    for (QCheckBox* box : {scanUsb_, doBroadcast_, useList_})
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
            // Only unchecking can leave no scan box checked, so only that case needs the rule.
            if (!on) OnScanBoxUnchecked(box);
            UpdateHostEdit();
        });
    connect(instructionsButton_, &QPushButton::clicked, this, &ScanOptionsDialog::ToggleInstructions);
    connect(apply, &QPushButton::clicked, this, &ScanOptionsDialog::Apply);
    connect(cancel, &QPushButton::clicked, this, &ScanOptionsDialog::reject);
}

ScanOptions ScanOptionsDialog::Values() const {
    ScanOptions values;
    values.scanUsb = scanUsb_->isChecked();
    values.doBroadcast = doBroadcast_->isChecked();
    values.useList = useList_->isChecked();
    values.recover = recover_->isChecked();
    values.hostText = hosts_->toPlainText().toStdString();
    return values;
}

bool ScanOptionsDialog::InstructionsOpen() const { return instructions_->isVisible(); }

void ScanOptionsDialog::OnScanBoxUnchecked(QCheckBox* box) {
    ScanOptions values = Values();
    // Any box other than scanUsb_ or doBroadcast_ counts as the list box.
    const ScanBox unchecked = box == scanUsb_ ? ScanBox::Usb : box == doBroadcast_ ? ScanBox::Broadcast : ScanBox::List;
    const ScanBox rechecked = KeepOneScanChecked(values, unchecked);
    // An answer equal to the box just unchecked leaves the boxes as they are; any other answer
    // rechecks the USB box for Usb and the broadcast box otherwise, and that toggle again only
    // refreshes the host edit.
    if (rechecked == unchecked) return;
    (rechecked == ScanBox::Usb ? scanUsb_ : doBroadcast_)->setChecked(true);
}

// The host text is kept while the edit is disabled, so checking the list box again brings the same
// hosts back.
void ScanOptionsDialog::UpdateHostEdit() { hosts_->setEnabled(useList_->isChecked()); }

void ScanOptionsDialog::ToggleInstructions() {
    const bool open = !instructions_->isVisible();
    instructions_->setVisible(open);
    instructionsButton_->setText(open ? "Instructions <-" : "Instructions ->");
}

void ScanOptionsDialog::Apply() {
    const ScanOptions values = Values();
    std::string error;
    // A failed port check shows the error and leaves the dialog open with nothing stored.
    if (!CheckHostPorts(values.hostText, error)) {
        platform::ShowMessage(error, MessageIcon::Warning);
        return;
    }
    if (!ScanOptionsChanged(stored_, values)) {
        // The base reject is called so this class's reject does not ask "Apply changes?" when
        // nothing changed.
        QDialog::reject();
        return;
    }
    StoreScanOptions(settings_, values);
    accept();
}

void ScanOptionsDialog::reject() {
    const ScanOptions values = Values();
    if (!ScanOptionsChanged(stored_, values)) {
        QDialog::reject();
        return;
    }
    // Yes stores the options and accepts, No closes without storing, and Cancel or any other
    // answer keeps the dialog open.
    switch (platform::ShowMessage("Apply changes?", MessageIcon::Question, MessageButtons::YesNoCancel)) {
        case MessageResult::Yes:
            StoreScanOptions(settings_, values);
            accept();
            break;
        case MessageResult::No:
            QDialog::reject();
            break;
        default:
            break;
    }
}

}  // namespace zbrv::app
