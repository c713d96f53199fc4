// The "Enter Password" dialog: a new password typed twice, or "&No Password".
#pragma once
#include <string>

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zbrv {

class CEnterPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit CEnterPasswordDialog(QWidget* parent = nullptr);

    // The new password; empty with "&No Password".
    std::string Password() const;

    QLineEdit* PasswordEdit() const { return m_Password; }
    QLineEdit* RepeatEdit() const { return m_Repeat; }
    QCheckBox* NoPasswordBox() const { return m_NoPassword; }
    QPushButton* OkButton() const { return m_Ok; }

private:
    // OK only when both edits hold the same non-empty text, or "&No Password" is checked.
    void UpdateOk();

    QLineEdit* m_Password = nullptr;
    QLineEdit* m_Repeat = nullptr;
    QCheckBox* m_NoPassword = nullptr;
    QPushButton* m_Ok = nullptr;
};

}  // namespace zbrv
