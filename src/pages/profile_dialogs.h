// The "Store Profile" and "Load Profile" dialogs of the profile page.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "model/profiles.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace zbrv {

class Device;

// Operator, date and comment of a stored configuration, as three rows of a form.
class ProfileDescriptionRows {
public:
    ProfileDescriptionRows(QFormLayout* form, QWidget* owner);
    void Show(const ProfileDescription& description);

    QLabel* OperatorLabel() const { return m_Operator; }
    QLabel* DateLabel() const { return m_Date; }
    QLabel* CommentLabel() const { return m_Comment; }

private:
    QLabel* m_Operator;
    QLabel* m_Date;
    QLabel* m_Comment;
};

// Lists the unit's profiles ("%d: %s"), the active one preselected; a number of at most
// three characters may be typed instead. Shows who stores, when, and takes a comment.
class CStoreProfileDialog : public QDialog {
    Q_OBJECT
public:
    CStoreProfileDialog(const std::vector<StoredProfile>& profiles, int activeProfile,
                        const ProfileDescription& description, QWidget* parent = nullptr);

    // The chosen profile number: list position + 1, else the typed number (-1 not a
    // number, -3 too large).
    int ProfileNumber() const;
    ProfileDescription Description() const;

    QComboBox* ProfileBox() const { return m_Profile; }
    QLineEdit* OperatorEdit() const { return m_Operator; }
    QLineEdit* CommentEdit() const { return m_Comment; }

private:
    QComboBox* m_Profile = nullptr;
    QLineEdit* m_Operator = nullptr;
    QLineEdit* m_Comment = nullptr;
    TimeStamp m_Stamp;
};

// Lists "Factory Settings" and the unit's profiles; choosing one shows its description as
// the unit stores it.
class CLoadProfileDialog : public QDialog {
    Q_OBJECT
public:
    CLoadProfileDialog(Device& device, const std::vector<StoredProfile>& profiles, QWidget* parent = nullptr);

    // 0 for "Factory Settings", else the profile number, else the typed number (-1, -3).
    int ProfileNumber() const;

    QComboBox* ProfileBox() const { return m_Profile; }
    const ProfileDescriptionRows& Shown() const { return *m_Shown; }

private:
    void ShowDescription();

    Device& m_Device;
    std::vector<StoredProfile> m_Profiles;
    QComboBox* m_Profile = nullptr;
    std::unique_ptr<ProfileDescriptionRows> m_Shown;
};

}  // namespace zbrv
