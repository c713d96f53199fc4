// CConnection: the first page of the main sheet. Lists the USB units and the LAN units that
// a refresh found, filters the LAN units by KSB group, takes the scan password, and hands
// the selected unit to the main sheet. A refresh runs on a worker thread; workers reach
// the page only through queued calls.
#pragma once
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_scanner.h"
#include "discovery/unit_list_refresh.h"
#include "link/device_info.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace zbrv::app {

class CConnection final : public QWidget {
    Q_OBJECT
public:
    explicit CConnection(QWidget* parent = nullptr);
    // Stops a running scan and waits for the page's threads.
    ~CConnection() override;

    // Set by the main sheet before the first refresh.
    std::function<std::vector<std::string>()> listUsbUnits;  // called on the refresh worker
    std::function<bool()> recoverRequested;                  // the Scan Options recover flag

    bool HasSelection() const;
    // The selected row's index + 1 when it is a USB row; -1 otherwise.
    int SelectedUsbNumber() const;
    bool IsLanSelection() const;
    // For a LAN row: its record, which also becomes the remembered selection.
    bool GetSelectedUnit(DeviceInfo& unit);
    // The code of the scan password, sent with every request to the unit chosen.
    uint32_t PasswordCode() const { return scanner_.ScanPasswordCode(); }

    // The "&Refresh" button.
    void Refresh();
    // A refresh (worker or broadcast scan) is under way.
    bool ScanRunning() const;
    // Asks a running broadcast pass to end after the datagram in hand.
    void RequestStop() { scanner_.RequestStop(); }
    // Polls every 100 ms, pumping the user-interface queue, until no scan runs.
    void WaitForScanEnd();

    // The main sheet's lock while a unit is connected: the controls stay disabled and the
    // end of a scan does not enable them.
    void SetLocked(bool locked);
    void EnableControls(bool enable);

    DeviceScanner& Scanner() { return scanner_; }
    // The controls, for the sheet's screenshots and the tests.
    QTreeWidget* UnitList() const { return list_; }
    QComboBox* GroupBox() const { return group_; }
    QLineEdit* PasswordEdit() const { return password_; }
    QPushButton* RefreshButton() const { return refresh_; }
    QLabel* StatusLine() const { return status_; }
    QProgressBar* Indicator() const { return indicator_; }
    // How many times the list was refilled (the tests wait for it).
    int FillCount() const { return fillCount_; }

signals:
    // Double or right click on a row: the operator wants to connect.
    void ConnectRequested();
    // The list was refilled (the selection may have come back with its unit).
    void ListFilled();

private:
    // The queued handlers: the scan has finished; a ramp level; a new status line.
    void OnScanFinished();
    void OnRampLevel(int level);
    void ShowStatus();

    void FillList();
    void FillListLocked();
    void FillGroupList();
    int GroupFilter();
    void SetStatus(const std::string& text);
    void OnSelectionChanged();
    void OnPasswordEdited(const QString& text);
    void OnGroupEditingFinished();
    void LoadFilter();

    void StartRamp(int direction);
    void RunRamp();
    void JoinWorker();

    DeviceScanner scanner_;
    UnitListRefresh refresher_{scanner_};
    std::thread worker_;
    bool refreshing_ = false;
    bool locked_ = false;

    std::mutex usbMutex_;
    std::vector<std::string> usbUnits_;
    std::map<int, DeviceInfo> rows_;
    DeviceInfo selected_;
    bool hasSelected_ = false;
    std::timed_mutex listMutex_;
    std::mutex statusMutex_;
    std::string statusText_;
    bool passwordChanged_ = false;
    int fillCount_ = 0;

    // The ramp: 0 idle, 1 rising, -1 falling.
    std::mutex rampMutex_;
    int rampDirection_ = 0;
    bool rampRunning_ = false;
    std::atomic<bool> closing_{false};
    std::thread ramp_;

    QTreeWidget* list_;
    QComboBox* group_;
    QLineEdit* password_;
    QPushButton* refresh_;
    QLabel* status_;
    QLabel* info_;
    QProgressBar* indicator_;
};

}  // namespace zbrv::app
