// The profile dialogs.
#include "pages/profile_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QValidator>

#include "model/device.h"
#include "model/field_catalogue.h"
#include "model/format_stamp.h"

namespace zbrv {
namespace {

// The number typed into a profile box may have three characters.
constexpr int kTypedNumberLength = 3;

// Typing is limited to a short number; picking an entry shows its whole text.
class TypedNumberValidator final : public QValidator {
public:
    // The validator is a child of the box it queries, so it never outlives it.
    explicit TypedNumberValidator(QComboBox* box) : QValidator(box), m_Box(box) {}
    State validate(QString& input, int& /*position*/) const override {
        // Example: "12" or "123" passes while typing, "1234" is refused; a longer text passes only
        // when it is exactly an entry's text, so a picked entry can stand in the edit.
        if (input.size() <= kTypedNumberLength || m_Box->findText(input, Qt::MatchExactly) >= 0) return Acceptable;
        return Invalid;
    }

private:
    // The box whose listed texts are accepted whatever their length.
    QComboBox* m_Box;
};

QComboBox* MakeProfileBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    // NoInsert keeps typed numbers out of the list, so list positions keep matching the profiles
    // given.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setValidator(new TypedNumberValidator(box));
    return box;
}

// The list position of the text in the box, or -1 when the text was typed.
int ListedIndex(const QComboBox* box) {
    const int index = box->currentIndex();
    // The current index alone is not enough: after typing it may still point at an entry whose
    // text no longer stands in the edit.
    if (index >= 0 && box->itemText(index) == box->currentText()) return index;
    // An exact text search follows, so typing an entry's whole text counts as picking it; any
    // other text gives -1.
    return box->findText(box->currentText(), Qt::MatchExactly);
}

QDialogButtonBox* AddButtons(QDialog* dialog, QVBoxLayout* column) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    return buttons;
}

}  // namespace

// The labels belong to owner; this object only keeps pointers to them and fills them in Show.
ProfileDescriptionRows::ProfileDescriptionRows(QFormLayout* form, QWidget* owner)
    : m_Operator(new QLabel(owner)), m_Date(new QLabel(owner)), m_Comment(new QLabel(owner)) {
    m_Comment->setWordWrap(true);
    form->addRow(QObject::tr("Operator:"), m_Operator);
    form->addRow(QObject::tr("Date:"), m_Date);
    form->addRow(QObject::tr("Comment:"), m_Comment);
}

void ProfileDescriptionRows::Show(const ProfileDescription& description) {
    // Operator and comment are read as Latin-1, the encoding Description of the store dialog
    // writes them in.
    m_Operator->setText(QString::fromLatin1(description.operatorName));
    m_Date->setText(QString::fromStdString(FormatStamp(description.stamp)));
    m_Comment->setText(QString::fromLatin1(description.comment));
}

CStoreProfileDialog::CStoreProfileDialog(const std::vector<StoredProfile>& profiles, int activeProfile,
                                         const ProfileDescription& description, QWidget* parent)
    : QDialog(parent), m_Stamp(description.stamp) {
    setWindowTitle(tr("Store Profile"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_Profile = MakeProfileBox(this);
    // Stays -1 when no listed profile carries the active number; list position i always matches
    // profiles[i].
    int preselect = -1;
    for (size_t i = 0; i < profiles.size(); ++i) {
        m_Profile->addItem(QString::fromStdString(profiles[i].Text()));
        if (profiles[i].number == activeProfile) preselect = static_cast<int>(i);
    }
    m_Profile->setCurrentIndex(preselect);
    // With nothing preselected the edit is emptied explicitly, so no entry's text stays shown.
    if (preselect < 0) m_Profile->setEditText({});
    form->addRow(tr("Profile:"), m_Profile);
    m_Operator = new QLineEdit(QString::fromStdString(description.operatorName), this);
    // The typing limits are the text capacities the field catalogue records for the operator and
    // comment fields.
    m_Operator->setMaxLength(FindField("m_Meta.Operator")->textCapacity);
    form->addRow(tr("Operator:"), m_Operator);
    form->addRow(tr("Date:"), new QLabel(QString::fromStdString(FormatStamp(description.stamp)), this));
    m_Comment = new QLineEdit(QString::fromStdString(description.comment), this);
    m_Comment->setMaxLength(FindField("m_Meta.comment")->textCapacity);
    form->addRow(tr("Comment:"), m_Comment);
    column->addLayout(form);
    AddButtons(this, column);
}

int CStoreProfileDialog::ProfileNumber() const {
    // Both the listed position and the raw text go to ChosenProfileNumber, which decides between
    // them.
    return ChosenProfileNumber(ListedIndex(m_Profile), m_Profile->currentText().toStdString());
}

ProfileDescription CStoreProfileDialog::Description() const {
    // Operator and comment are encoded as Latin-1; the stamp is the one given at construction.
    return {m_Operator->text().toLatin1().toStdString(), m_Stamp, m_Comment->text().toLatin1().toStdString()};
}

CLoadProfileDialog::CLoadProfileDialog(Device& device, const std::vector<StoredProfile>& profiles, QWidget* parent)
    : QDialog(parent), m_Device(device), m_Profiles(profiles) {
    setWindowTitle(tr("Load Profile"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_Profile = MakeProfileBox(this);
    // Factory Settings takes position 0, so each stored profile sits one position after its index
    // in m_Profiles.
    m_Profile->addItem(tr("Factory Settings"));
    for (const StoredProfile& profile : m_Profiles) m_Profile->addItem(QString::fromStdString(profile.Text()));
    // Nothing is chosen at first, and the description rows stay empty until the index changes.
    m_Profile->setCurrentIndex(-1);
    m_Profile->setEditText({});
    form->addRow(tr("Profile:"), m_Profile);
    m_Shown = std::make_unique<ProfileDescriptionRows>(form, this);
    column->addLayout(form);
    AddButtons(this, column);
    // The rows follow the current index; each change reads the chosen profile's description from
    // the unit again.
    connect(m_Profile, &QComboBox::currentIndexChanged, this, [this] { ShowDescription(); });
}

int CLoadProfileDialog::ProfileNumber() const {
    const int index = ListedIndex(m_Profile);
    // Example with profiles numbered 3 and 7: position 0 gives 0, position 2 gives
    // m_Profiles[1].number, which is 7.
    if (index == 0) return 0;
    if (index > 0) return m_Profiles[static_cast<size_t>(index) - 1].number;
    // Text that matches no entry is parsed as typed; bad numbers come back negative.
    return ParseProfileNumber(m_Profile->currentText().toStdString());
}

void CLoadProfileDialog::ShowDescription() {
    const int number = ProfileNumber();
    ProfileDescription description;
    // A negative number or a failed read shows empty rows rather than leaving the previous
    // profile's description.
    if (number < 0 || !ReadProfileDescription(m_Device, static_cast<uint8_t>(number), description)) {
        description = {};
    }
    m_Shown->Show(description);
}

}  // namespace zbrv
