// The System pages: unit name, password, reboot and the unit's identity; the PoE variant
// adds the PoE compatibility setting and asks before a reboot.
#pragma once
#include "pages/property_page_cfg.h"

class QLabel;
class QPushButton;
class QFormLayout;

namespace zbrv {

class CCfgSystem : public CPropertyPageCfg {
    Q_OBJECT
public:
    explicit CCfgSystem(QWidget* parent = nullptr);

    bool ReadFromUnit() override;
    void ShowValues() override;

    // "&Change...": the "Enter Password" dialog, then m_System.password.
    void ChangePassword();
    // The reboot button.
    virtual void RebootUnit();

    QLabel* PasswordState() const { return m_PasswordState; }
    QPushButton* ChangePasswordButton() const { return m_ChangePassword; }
    QPushButton* RebootButton() const { return m_Reboot; }
    QPushButton* CreditsButton() const { return m_Credits; }
    QLabel* InfoLabel() const { return m_Info; }

protected:
    CCfgSystem(std::span<const FieldBinding> controls, QWidget* parent);
    void OnBoundFieldWritten(const FieldBinding& binding, WriteOutcome outcome) override;

private:
    QLabel* m_PasswordState = nullptr;
    QPushButton* m_ChangePassword = nullptr;
    QPushButton* m_Reboot = nullptr;
    QPushButton* m_Credits = nullptr;
    QLabel* m_Info = nullptr;
};

class CCfgSystemPoe final : public CCfgSystem {
    Q_OBJECT
public:
    explicit CCfgSystemPoe(QWidget* parent = nullptr);

    // Asks first; reports the outcome.
    void RebootUnit() override;
};

}  // namespace zbrv
