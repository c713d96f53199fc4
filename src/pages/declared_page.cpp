// Declared pages: the form of bound controls.
#include "pages/declared_page.h"

#include <QFormLayout>
#include <QVBoxLayout>

namespace zbrv {

CDeclaredPage::CDeclaredPage(const PageDeclaration& declaration, QWidget* parent)
    : CPropertyPageCfg(QString::fromUtf8(declaration.caption), parent), m_Declaration(declaration) {
    auto* column = new QVBoxLayout(this);
    m_Form = new QFormLayout;
    column->addLayout(m_Form);
    column->addStretch(1);
    AddBindings(m_Form, declaration.controls);
    SetStatusPolling(declaration.statusReads, declaration.pollMs);
}

bool CDeclaredPage::ReadFromUnit() {
    // Short-circuits: the status sections are read only when every setup section read succeeds.
    return ReadSections(m_Declaration.reads) && ReadStatusSections(m_Declaration.statusReads, true);
}

}  // namespace zbrv
