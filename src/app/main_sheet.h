// CMainSheet: the program's one top-level window. Owns the connection to the unit being
// configured, chooses its pages, and carries the menus, the accelerators and the title.
#pragma once
#include <QDialog>
#include <QKeySequence>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/page_plan.h"
#include "model/status_image.h"
#include "pages/property_sheet_cfg.h"

class QAction;
class QCloseEvent;
class QKeyEvent;
class QMenu;
class QWidget;

namespace zbrv {
class ConfigFileTarget;
}

namespace zbrv::app {

class CConnection;

class CMainSheet final : public CPropertySheetCfg {
    Q_OBJECT
public:
    explicit CMainSheet(QWidget* parent = nullptr);
    ~CMainSheet() override;

    // The window's start: only the Connection page, the USB units enumerated, a refresh
    // started.
    void Start();
    // Start() once the shown window has painted for the first time (at the latest after
    // half a second): the operator sees the window before units are looked for.
    void StartWhenPainted();
    // The same, with a file from the command line: a configuration file is then opened
    // as File > Open does with no unit connected (offline); a flash update file is the one
    // Flash Update offers first.
    void StartWhenPainted(const std::string& file);

    CConnection& Connection() { return *m_Connection; }
    StatusImage& Status() { return m_Status; }
    bool UnitConnected() const;

    // Rebuilds the page set: `show` adds the connected unit's pages, `keepActive` keeps the
    // pages up to the active one.
    bool BuildPages(bool show, bool keepActive);
    // The facts of the connected unit that decide its pages (reads the option size and kind
    // of a USB unit).
    UnitFacts GatherFacts();
    // Configure / Disconnect.
    void ToggleConnection();
    void Disconnect();
    // Whether the caller may go on (asks to save a changed configuration tied to a file).
    bool AskSaveChanges() override;
    void UpdateTitle();
    // One text per USB unit for the Connection page: product, tab, source, tab, name. Runs
    // on the refresh worker with a device object of its own.
    std::vector<std::string> ListUsbUnits();

    // File commands. With no unit connected Open edits the chosen file alone (offline): the
    // pages of its product, the changes kept in the file by Save and Save As.
    bool OpenConfiguration();
    // Opens `path` offline, without asking for a file; a message says why it failed.
    bool OpenOfflineFile(const std::string& path);
    bool SaveConfiguration();
    bool SaveConfigurationAs();
    bool IsOffline() const override { return m_OfflineFile != nullptr; }
    // Leaves the file edited offline, asking to save a change first; false when cancelled.
    bool CloseOfflineFile();
    // File > Compare with File...: the differences between the connected unit (or the file
    // edited offline) and a chosen file, shown in a list to read and copy. Returns the lines
    // shown (empty when nothing was compared).
    std::vector<std::string> CompareWithFile();
    // Tools > Frame Trace: switches the frame trace on (asking for its file) or off, and
    // keeps the choice in the settings.
    void SetFrameTraceOn(bool on);
    // Edit > Scan Options: on OK the Connection page scans again.
    void ShowScanOptions();
    void ShowAbout();
    // Exit (the link stays as it is) and the close box / Escape (disconnects first).
    // False when the operator cancelled.
    bool CloseProgram(bool disconnect);

    bool RecoverFlag() const { return m_Recover; }
    const std::string& FilePath() const { return m_FilePath; }
    const std::string& TitleName() const { return m_TitleName; }
    // A menu entry by its command name ("Open", "Configure", "FlashUpdate", ...).
    QAction* Action(std::string_view command) const;
    // Brings the enable states of the menu entries up to date.
    void UpdateMenuStates();

    // Picks a configuration file: `save` for Save As (with `proposed` as the name). Empty
    // when the operator cancelled. Tests replace it.
    std::function<std::string(bool save, const std::string& proposed)> chooseFile;
    // Picks the frame trace file (`proposed` first). Empty when cancelled. Tests replace it.
    std::function<std::string(const std::string& proposed)> chooseTraceFile;
    // The flash update of the selected unit (the firmware library's procedure unless a
    // test puts another here; the menu entry stays grey without one).
    std::function<void(CMainSheet&)> flashUpdate;
    void RunFlashUpdateOfSelection();
    // The KSB setup window comes from its own library; without one the entry reports
    // "Could not create dialog.".
    std::function<QWidget*(CMainSheet&)> createKsbSetup;

    void OnConfigure() override { ToggleConnection(); }
    void RebuildPagesAfterActive() override { BuildPages(true, true); }
    void OnUnitNameChanged() override { UpdateTitle(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, const char* command, const char* text, const QKeySequence& key,
                        void (*handler)(CMainSheet*));
    void OnFlashUpdate();
    void OnKsbSetup();
    void OnExit();
    void OnEscape();
    void OnRefreshKey();
    void CloseLink();
    void ReadUsbOptionHead();
    void SetFileTitle(const std::string& path);
    bool ReadUnitConfiguration();
    std::string UnitSideName();
    bool WriteToFile();
    bool OpenOffline();
    bool SaveOffline(const std::string& path);
    void StartFrameTraceFromSettings();
    std::string ChooseFile(bool save, const std::string& proposed);

    CConnection* m_Connection;
    StatusImage m_Status;
    std::map<std::string, QAction*, std::less<>> m_Actions;
    std::string m_FilePath;
    std::string m_ProposedFlashFile;  // from the command line, offered by Flash Update
    std::string m_TitleName;
    bool m_Recover = false;
    bool m_Closing = false;
    QWidget* m_KsbSetup = nullptr;
    std::unique_ptr<ConfigFileTarget> m_OfflineFile;
};

// The About box: our logo and "ZB/RV Configuration Version 12.97".
class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    static QString VersionText();
};

}  // namespace zbrv::app
