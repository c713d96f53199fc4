// The KSB system window (Tools > "KSB Setup..."): the KSB-capable LAN units in one table,
// with group, password, identification and reboot for many units at once, and the export
// of the table to a text file.
#pragma once
#include <QDialog>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_scanner.h"
#include "discovery/export_file.h"
#include "discovery/ksb_table.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;

namespace zbrv::app {

class CKsbSystemDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CKsbSystemDialog(QWidget* parent = nullptr);
    // Stops a running scan and waits for it.
    ~CKsbSystemDialog() override;

    // Units that a broadcast cannot reach (listed hosts of the Connection page) are merged
    // into every scan.
    void SetSeeds(const std::vector<DeviceInfo>& seeds) { scanner_.SetSeeds(seeds); }
    // "&Refresh": empties the table and scans again.
    void Refresh();
    bool ScanRunning() const { return scanner_.IsBusy(); }

    // The operations of the "Options" menu on the selected rows. The units are sent to one
    // after another off the window's thread, with a progress window that can cancel.
    void Run(UnitOperation operation);
    // True while an operation sends to its units.
    bool OperationRunning() const { return worker_.joinable(); }

    QTreeWidget* Table() const { return table_; }
    QPushButton* OptionsButton() const { return options_; }
    QProgressDialog* Progress() const { return progress_; }
    QComboBox* GroupBox() const { return group_; }
    QCheckBox* MasterBox() const { return master_; }
    QCheckBox* ProtectedBox() const { return protected_; }
    const KsbTable& Rows() const { return rows_; }

private:
    void StartScan();
    void OnScanFinished();
    void FillTable();
    int GroupFilter();
    void ShowOptionsMenu(const QPoint& at);
    void AddOperations(QMenu& menu);
    void Export();
    // The units of the selected rows the filter shows, in table order.
    std::vector<DeviceInfo> SelectedUnits() const;
    // Sends the pending operation to its units from `from` on.
    void StartOperation(size_t from);
    void OnOperationTick();
    void FinishOperation();
    void StopOperation();

    // The operation on its way: what the worker sends, and how far it got.
    struct PendingOperation {
        UnitOperation operation = UnitOperation::IdentStart;
        std::vector<DeviceInfo> units;
        uint8_t group = 0;
        std::string password;
    };
    static constexpr size_t kNoFailure = static_cast<size_t>(-1);

    DeviceScanner scanner_;
    KsbTable rows_;
    bool passwordChanged_ = false;
    QTreeWidget* table_;
    QComboBox* group_;
    QLineEdit* password_;
    QCheckBox* master_;
    QCheckBox* protected_;
    QPushButton* refresh_;
    QPushButton* options_;

    PendingOperation pending_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> workerDone_{false};
    std::atomic<size_t> reached_{0};
    // Written by the worker before workerDone_.
    size_t failedAt_ = kNoFailure;
    std::string failure_;
    QProgressDialog* progress_;
    QTimer* poll_;
};

// "Pick Group": a known group from the list, or a number 1..63 typed in.
class CPickGroupDialog final : public QDialog {
    Q_OBJECT
public:
    CPickGroupDialog(const std::vector<uint8_t>& groups, QWidget* parent = nullptr);
    // The chosen group; 0 while none is valid.
    int Group() const;

    QListWidget* GroupList() const { return list_; }
    QLineEdit* GroupEdit() const { return edit_; }

private:
    QListWidget* list_;
    QLineEdit* edit_;
    QPushButton* ok_;
};

// "Export List": separator and quote choice, then the file.
class CExportListDialog final : public QDialog {
    Q_OBJECT
public:
    CExportListDialog(std::vector<std::string> lines, QWidget* parent = nullptr);

    ExportFormat Format() const;
    std::string ProposedName() const;
    // "&Save...": asks for the file and writes it; closes with Accepted when written.
    void Save();

    // Picks the file to write (a save dialog unless a test puts another here).
    std::function<std::string(const std::string& proposed)> chooseFile;

private:
    ExportSeparatorChoice Choice() const;

    std::vector<std::string> lines_;
    QRadioButton* semicolon_;
    QRadioButton* comma_;
    QRadioButton* tab_;
    QRadioButton* other_;
    QLineEdit* otherEdit_;
    QComboBox* quote_;
};

}  // namespace zbrv::app
