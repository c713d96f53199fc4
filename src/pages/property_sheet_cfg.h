// The tabbed sheet that holds the configuration pages: owns the one Device, the modified
// flag, the "Configure" and "Reload Page" buttons and the logo. The main sheet derives from
// it and decides which pages a unit gets.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <QMainWindow>
#include <QPointer>

class QPushButton;
class QTabWidget;

namespace zbrv {

class CPropertyPageCfg;
class CTransparentBitmapStatic;
class Device;

class CPropertySheetCfg : public QMainWindow {
    Q_OBJECT
public:
    explicit CPropertySheetCfg(QWidget* parent = nullptr);
    ~CPropertySheetCfg() override;

    Device& GetDevice() { return *m_Device; }
    const Device& GetDevice() const { return *m_Device; }

    bool IsModified() const { return m_Modified; }
    virtual void SetModified(bool modified);
    // Button "Configure" (command 1021); the main sheet connects or disconnects here.
    virtual void OnConfigure();
    // A page changed what decides the later pages (the time source, a loaded profile): the
    // main sheet rebuilds the pages after the active one. Nothing happens here.
    virtual void RebuildPagesAfterActive();
    // The unit's name was written; the main sheet updates its title.
    virtual void OnUnitNameChanged();
    // Whether the caller may go on: the main sheet asks to save a changed configuration tied
    // to a file (Yes saves, No forgets the file, Cancel refuses). Here: always.
    virtual bool AskSaveChanges() { return true; }
    // The sheet edits a configuration file with no unit connected: its pages edit the image
    // alone and offer no unit commands.
    virtual bool IsOffline() const { return false; }

    // Pages, the Connection page included, in tab order.
    int PageCount() const;
    QWidget* PageAt(int index) const;
    int PageIndex(const QWidget* page) const;  // -1 when not in the sheet
    int ActiveIndex() const;
    QWidget* ActivePage() const;
    void SetActivePage(int index);
    // Adds a page as the last tab; a configuration page gets this sheet as its owner.
    void AddPage(QWidget* page, const QString& caption);
    void RemovePage(int index);
    // Removes every page after `keep`, from the last one down.
    void RemovePagesAfter(int keep);
    void SetPageCaption(int index, const QString& caption);
    QString PageCaption(int index) const;

    // The configuration page object of a class and display index, made through the page
    // registry on first use and kept for the sheet's life; nullptr for a class that does
    // not exist.
    CPropertyPageCfg* ConfigPage(std::string_view pageClass, int displayIndex = 0);
    // Adds that page with `caption` (empty: its own caption). A class that does not exist,
    // or a page already in the sheet, is skipped; returns whether a tab was added.
    bool AddConfigPage(std::string_view pageClass, int displayIndex = 0, std::string_view caption = {});

    // Batch changes of the page set show no page in between; the page that is active
    // afterwards is shown (read and filled) once, when it is not the one shown before.
    void BeginPageUpdate();
    void EndPageUpdate();

    // Button "Reload Page" (command 1022): the active configuration page reads and shows again.
    void ReloadActivePage();

    QPushButton* ConfigureButton() const { return m_ConfigureButton; }
    QPushButton* ReloadButton() const { return m_ReloadButton; }
    CTransparentBitmapStatic* LogoStatic() const { return m_Logo; }
    QTabWidget* Tabs() const { return m_Tabs; }

private:
    void ShowActivePage();

    QPushButton* m_ConfigureButton = nullptr;
    QPushButton* m_ReloadButton = nullptr;
    CTransparentBitmapStatic* m_Logo = nullptr;
    QTabWidget* m_Tabs = nullptr;
    std::unique_ptr<Device> m_Device;
    bool m_Modified = false;
    int m_UpdateDepth = 0;
    QWidget* m_ShownPage = nullptr;
    std::map<std::pair<std::string, int>, QPointer<CPropertyPageCfg>> m_ConfigPages;
};

}  // namespace zbrv
