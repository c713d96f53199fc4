// The password dialog.
#include "pages/password_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zbrv {

// The edits, the check box and the button are children of the dialog and go with it; m_Ok is taken
// before any signal is connected, since every slot ends in UpdateOk.
CEnterPasswordDialog::CEnterPasswordDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Enter Password"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_Password = new QLineEdit(this);
    m_Repeat = new QLineEdit(this);
    m_Password->setEchoMode(QLineEdit::Password);
    m_Repeat->setEchoMode(QLineEdit::Password);
    form->addRow(tr("&Enter Password:"), m_Password);
    form->addRow(tr("&Re-Enter Password:"), m_Repeat);
    column->addLayout(form);
    m_NoPassword = new QCheckBox(tr("&No Password"), this);
    column->addWidget(m_NoPassword);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_Password, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(m_Repeat, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(m_NoPassword, &QCheckBox::toggled, this, [this](bool none) {
        // The edits are greyed out but keep their text; Password ignores that text while the box
        // is checked.
        m_Password->setEnabled(!none);
        m_Repeat->setEnabled(!none);
        UpdateOk();
    });
    // Both edits start empty and the box unchecked, so OK starts disabled.
    UpdateOk();
}

std::string CEnterPasswordDialog::Password() const {
    if (m_NoPassword->isChecked()) return {};
    // The text goes out as Latin-1 bytes.
    return m_Password->text().toLatin1().toStdString();
}

void CEnterPasswordDialog::UpdateOk() {
    // Example: "ab" in both edits enables OK; two empty edits do not, so an empty password is only
    // given through the check box.
    const bool same = !m_Password->text().isEmpty() && m_Password->text() == m_Repeat->text();
    m_Ok->setEnabled(m_NoPassword->isChecked() || same);
}

}  // namespace zbrv
