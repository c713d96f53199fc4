// The sheet: tabs, the two buttons, the logo and the page objects.
#include "pages/property_sheet_cfg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/device.h"
#include "pages/logo.h"
#include "pages/page_registry.h"
#include "pages/property_page_cfg.h"

namespace zbrv {

// Builds the window: the tabs take all spare space with the logo pinned to their top right, and
// the two buttons sit right-aligned beneath. The sheet owns its Device from the start, so pages
// reach it through GetDevice.
CPropertySheetCfg::CPropertySheetCfg(QWidget* parent) : QMainWindow(parent), m_Device(std::make_unique<Device>()) {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    m_Tabs = new QTabWidget(central);
    top->addWidget(m_Tabs, 1);
    m_Logo = new CTransparentBitmapStatic(central);
    m_Logo->SetBitmap(ProgramLogo());
    top->addSpacing(6);
    top->addWidget(m_Logo, 0, Qt::AlignTop);
    top->addSpacing(6);
    column->addLayout(top, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ConfigureButton = new QPushButton(tr("Configure"), central);
    m_ReloadButton = new QPushButton(tr("Reload Page"), central);
    m_ReloadButton->setEnabled(false);
    buttons->addWidget(m_ConfigureButton);
    buttons->addWidget(m_ReloadButton);
    column->addLayout(buttons);
    setCentralWidget(central);

    connect(m_ConfigureButton, &QPushButton::clicked, this, [this] { OnConfigure(); });
    connect(m_ReloadButton, &QPushButton::clicked, this, [this] { ReloadActivePage(); });
    // A tab switch shows the new page only outside a BeginPageUpdate/EndPageUpdate bracket.
    // Closing the last bracket shows whatever page is current then, so a batch of removals reads
    // only the final page.
    connect(m_Tabs, &QTabWidget::currentChanged, this, [this] {
        if (m_UpdateDepth == 0) ShowActivePage();
    });
}

// The pages go before the device they use: the tabs (with the pages in them) first, then
// the page objects that were not in the sheet.
CPropertySheetCfg::~CPropertySheetCfg() {
    m_UpdateDepth = 1;  // no page is shown while the tabs go
    m_ShownPage = nullptr;
    // Deleting the tab widget takes the pages still in it. The loop then deletes the cached pages;
    // ConfigPage already treats a null entry as absent.
    delete m_Tabs;
    m_Tabs = nullptr;
    for (auto& [key, page] : m_ConfigPages) delete page.data();
    m_ConfigPages.clear();
}

void CPropertySheetCfg::SetModified(bool modified) { m_Modified = modified; }
void CPropertySheetCfg::OnConfigure() {}
void CPropertySheetCfg::RebuildPagesAfterActive() {}
void CPropertySheetCfg::OnUnitNameChanged() {}

int CPropertySheetCfg::PageCount() const { return m_Tabs->count(); }
QWidget* CPropertySheetCfg::PageAt(int index) const { return m_Tabs->widget(index); }
int CPropertySheetCfg::PageIndex(const QWidget* page) const {
    // A null page gives -1, the same as a page not among the tabs, so callers test >= 0 for
    // membership.
    return page ? m_Tabs->indexOf(const_cast<QWidget*>(page)) : -1;
}
int CPropertySheetCfg::ActiveIndex() const { return m_Tabs->currentIndex(); }
QWidget* CPropertySheetCfg::ActivePage() const { return m_Tabs->currentWidget(); }
void CPropertySheetCfg::SetActivePage(int index) { m_Tabs->setCurrentIndex(index); }

void CPropertySheetCfg::AddPage(QWidget* page, const QString& caption) {
    // Only configuration pages learn their sheet; other widgets become plain tabs.
    if (auto* cfg = qobject_cast<CPropertyPageCfg*>(page)) cfg->SetSheet(this);
    m_Tabs->addTab(page, caption);
}

void CPropertySheetCfg::RemovePage(int index) {
    QWidget* page = m_Tabs->widget(index);
    if (!page) return;
    // Forgetting the shown page means it is read again (OnSetActive) if it later becomes current.
    // The page is only hidden, not deleted, so it stays cached for reuse.
    if (page == m_ShownPage) m_ShownPage = nullptr;
    m_Tabs->removeTab(index);
    page->hide();
}

void CPropertySheetCfg::RemovePagesAfter(int keep) {
    BeginPageUpdate();
    // Removes from the end down so that lower indices stay valid. For example, with 5 tabs and
    // keep 1, it removes tabs 4, 3 and 2.
    for (int index = PageCount() - 1; index > keep; --index) RemovePage(index);
    EndPageUpdate();
}

void CPropertySheetCfg::SetPageCaption(int index, const QString& caption) { m_Tabs->setTabText(index, caption); }
QString CPropertySheetCfg::PageCaption(int index) const { return m_Tabs->tabText(index); }

// Pages are cached per (class, display index) pair: a repeat call returns the same object, a null
// entry is rebuilt, and an unknown class gives nullptr. A new page is parented to the sheet and
// hidden until it is added as a tab.
CPropertyPageCfg* CPropertySheetCfg::ConfigPage(std::string_view pageClass, int displayIndex) {
    const auto key = std::make_pair(std::string(pageClass), displayIndex);
    const auto found = m_ConfigPages.find(key);
    if (found != m_ConfigPages.end() && found->second) return found->second.data();
    std::unique_ptr<CPropertyPageCfg> made = CreatePage(pageClass, displayIndex);
    if (!made) return nullptr;
    CPropertyPageCfg* page = made.release();
    page->setParent(this);
    page->hide();
    page->SetSheet(this);
    m_ConfigPages[key] = page;
    return page;
}

bool CPropertySheetCfg::AddConfigPage(std::string_view pageClass, int displayIndex, std::string_view caption) {
    CPropertyPageCfg* page = ConfigPage(pageClass, displayIndex);
    // Fails for an unknown class or for a page already among the tabs. An empty caption falls back
    // to the page's own caption.
    if (!page || PageIndex(page) >= 0) return false;
    AddPage(page,
            caption.empty() ? page->Caption() : QString::fromUtf8(caption.data(), static_cast<int>(caption.size())));
    return true;
}

void CPropertySheetCfg::BeginPageUpdate() { ++m_UpdateDepth; }

void CPropertySheetCfg::EndPageUpdate() {
    // An extra EndPageUpdate at depth zero does nothing instead of going negative.
    if (m_UpdateDepth > 0 && --m_UpdateDepth == 0) ShowActivePage();
}

void CPropertySheetCfg::ShowActivePage() {
    QWidget* page = ActivePage();
    // Skips the read when the current page is already the shown one, so OnSetActive runs once per
    // switch.
    if (page == m_ShownPage) return;
    m_ShownPage = page;
    if (auto* cfg = qobject_cast<CPropertyPageCfg*>(page)) cfg->OnSetActive();
}

void CPropertySheetCfg::ReloadActivePage() {
    if (auto* cfg = qobject_cast<CPropertyPageCfg*>(ActivePage())) cfg->ReloadPage();
}

}  // namespace zbrv
