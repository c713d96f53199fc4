// The profile page.
#include "pages/cfg_general.h"

#include <algorithm>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/device.h"
#include "model/format_stamp.h"
#include "model/profiles.h"
#include "pages/dialog_runner.h"
#include "pages/profile_dialogs.h"
#include "pages/property_sheet_cfg.h"

namespace zbrv {
namespace {
// The profile name is the only declared binding; the description rows are built by
// ProfileDescriptionRows in the constructor.
const FieldBinding kProfileControls[] = {Text("Profile Name:", "m_Head.profile.name")};
}  // namespace

// Lays out one column: the form, the hidden modified note, then the Store and Load buttons
// followed by stretch.
CCfgGeneral::CCfgGeneral(QWidget* parent) : CPropertyPageCfg(tr("Profile"), parent) {
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    AddBindings(form, kProfileControls);
    // The description rows go into the same form, below the profile name.
    m_Description = std::make_unique<ProfileDescriptionRows>(form, this);
    column->addLayout(form);
    m_ModifiedNote = new QLabel(QString::fromUtf8(kProfileModifiedNote.data(), kProfileModifiedNote.size()), this);
    // Stays hidden until ShowValues finds the profile modified.
    m_ModifiedNote->setVisible(false);
    column->addWidget(m_ModifiedNote);
    auto* buttons = new QHBoxLayout;
    m_Store = new QPushButton(tr("&Store"), this);
    m_Load = new QPushButton(tr("&Load"), this);
    // Both buttons start disabled; only ShowValues enables them, after it has a device to judge.
    m_Store->setEnabled(false);
    m_Load->setEnabled(false);
    buttons->addWidget(m_Store);
    buttons->addWidget(m_Load);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    connect(m_Store, &QPushButton::clicked, this, [this] { StoreProfile(); });
    connect(m_Load, &QPushButton::clicked, this, [this] { LoadProfile(); });
}

bool CCfgGeneral::ReadFromUnit() {
    // Head holds the name and Meta the description; the result is that of ReadSections.
    return ReadSections({SetupSection::Head, SetupSection::Meta, SetupSection::System});
}

void CCfgGeneral::ShowValues() {
    ShowBoundValues();
    Device* device = GetDevice();
    // Without a device, only the bound values are refreshed; the description, note and buttons
    // keep their previous state.
    if (!device) return;
    m_Description->Show(CurrentProfileDescription(*device));
    m_ModifiedNote->setVisible(ProfileModified(*device));
    // Storing needs firmware 1.52; loading works with any connected unit.
    const ProfileButtons buttons = ProfileButtonStates(*device);
    m_Store->setEnabled(buttons.store);
    m_Load->setEnabled(buttons.load);
}

void CCfgGeneral::StoreProfile() {
    Device* device = GetDevice();
    // Nothing happens without a device, or when CheckProfileSupport refuses it.
    if (!device || !CheckProfileSupport(*device)) return;
    ProfileDescription description = CurrentProfileDescription(*device);
    description.operatorName = CurrentUserName();
    description.stamp = CurrentTimeStamp();
    CStoreProfileDialog dialog(ListStoredProfiles(*device), ActiveProfile(*device), description, this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    // A refused description write or a bad number stores nothing; the messages are shown.
    const SectionLayout& meta = Layout(SetupSection::Meta);
    // A copy of the setup image taken before the store, so the Meta range can be compared
    // afterwards.
    const SetupImageBytes before = device->Setup();
    (void)zbrv::StoreProfile(*device, dialog.ProfileNumber(), dialog.Description());
    // The description went to the unit field by field, like any page write.
    if (!std::equal(before.begin() + meta.imageOffset, before.begin() + meta.imageOffset + meta.capacity,
                    device->Setup().begin() + meta.imageOffset)) {
        // Reported only when some byte of the Meta range differs from the copy; other changes made
        // by the store are not reported here.
        OnFieldWritten();
    }
    // Runs whether or not the store succeeded, so the page shows what the unit now holds.
    ReloadPage();
}

void CCfgGeneral::LoadProfile() {
    Device* device = GetDevice();
    if (!device) return;
    CLoadProfileDialog dialog(*device, ListStoredProfiles(*device), this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    // A cancelled dialog or a failed load leaves the page unchanged.
    if (!zbrv::LoadProfile(*device, dialog.ProfileNumber())) return;
    ReloadPage();
    // A load replaces the whole configuration, so the pages after this one are built anew; this is
    // skipped when the page is not in a sheet.
    if (Sheet()) Sheet()->RebuildPagesAfterActive();
}

}  // namespace zbrv
