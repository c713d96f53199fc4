// A configuration page that is only a declaration: its caption, the sections it reads and
// its bound controls, laid out as one form.
#pragma once
#include <span>

#include "model/setup_layout.h"
#include "model/status_layout.h"
#include "pages/field_binding.h"
#include "pages/property_page_cfg.h"

class QFormLayout;

namespace zbrv {

struct PageDeclaration {
    const char* caption;                  // the dialog caption, the tab text
    std::span<const SetupSection> reads;  // read in order when the page is shown
    std::span<const FieldBinding> controls;
    std::span<const StatusSection> statusReads{};  // read after `reads` when the page is shown
    int pollMs = 0;  // a live page: the status sections again every `pollMs` while it is visible
};

class CDeclaredPage : public CPropertyPageCfg {
    Q_OBJECT
public:
    explicit CDeclaredPage(const PageDeclaration& declaration, QWidget* parent = nullptr);

    bool ReadFromUnit() override;

protected:
    const PageDeclaration& Declaration() const { return m_Declaration; }
    // The form that holds the declared controls; pages with more to show add rows to it.
    QFormLayout* Form() const { return m_Form; }

private:
    const PageDeclaration& m_Declaration;
    QFormLayout* m_Form = nullptr;
};

}  // namespace zbrv
