// The profile page ("Profile"): the name of the running profile, its description from
// m_Meta, and the buttons that store the configuration as a profile or load one.
#pragma once
#include <memory>

#include "pages/profile_dialogs.h"
#include "pages/property_page_cfg.h"

class QLabel;
class QPushButton;

namespace zbrv {

class CCfgGeneral final : public CPropertyPageCfg {
    Q_OBJECT
public:
    explicit CCfgGeneral(QWidget* parent = nullptr);

    bool ReadFromUnit() override;
    void ShowValues() override;

    // Button "&Store": the "Store Profile" dialog, then the store command.
    void StoreProfile();
    // Button "&Load": the "Load Profile" dialog, the question, the load command, then the
    // page and the pages after it are built anew.
    void LoadProfile();

    QPushButton* StoreButton() const { return m_Store; }
    QPushButton* LoadButton() const { return m_Load; }
    QLabel* ModifiedNote() const { return m_ModifiedNote; }
    const ProfileDescriptionRows& Description() const { return *m_Description; }

private:
    std::unique_ptr<ProfileDescriptionRows> m_Description;
    QLabel* m_ModifiedNote = nullptr;
    QPushButton* m_Store = nullptr;
    QPushButton* m_Load = nullptr;
};

}  // namespace zbrv
