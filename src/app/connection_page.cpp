// The Connection page: unit list, filter, refresh worker, status line and ramp indicator.
#include "app/connection_page.h"

#include "app/sortable_item.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>

#include "discovery/unit_commands.h"
#include "discovery/unit_texts.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/wait.h"

namespace zbrv::app {
namespace {

// What the settings hold in "Connection"/"Password" when no password is stored.
constexpr const char* kNoStoredPassword = "DL Twvwjau Ecrzxttodn";
// The group box's first item. Any group text that is not a number from 1 to 255 is put back to
// this by GroupFilter.
constexpr const char* kAllGroups = "<all>";
constexpr int kTopLevel = 20;  // the ramp runs between 0 and this level

// A positive group number (1..255) or 0 for anything else.
int GroupNumber(const QString& text) {
    // Surrounding spaces are ignored: " 12 " gives 12, while "300", "0", "abc" and "<all>" all
    // give 0.
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok && number > 0 && number <= 255 ? number : 0;
}

// Always yields at least one part, empty ones included. "a\t\tb" gives "a", "", "b", and a
// trailing tab gives a trailing empty part.
std::vector<std::string> SplitTabs(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t tab = text.find('\t', start);
        parts.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return parts;
}

// The fill index rides in the first column's data, so a row can be matched to its USB position or
// its rows_ entry after the header sort has moved it.
QTreeWidgetItem* MakeRow(int fillIndex, const std::string& c0, const std::string& c1, const std::string& c2,
                         const std::string& c3) {
    auto* item = new SortableItem(QStringList{QString::fromStdString(c0), QString::fromStdString(c1),
                                              QString::fromStdString(c2), QString::fromStdString(c3)});
    item->setData(0, kFillIndexRole, fillIndex);
    return item;
}

}  // namespace

// Builds the controls and wires the refresher's callbacks, which run on the worker thread and
// reach the page only through queued calls. LoadFilter comes last, after every connection exists;
// it blocks the signals of the widgets it sets, so restoring the filter does not fill the list or
// count as a password edit.
CConnection::CConnection(QWidget* parent) : QWidget(parent) {
    setObjectName("Connection");
    list_ = new QTreeWidget;
    list_->setObjectName("unitList");
    list_->setColumnCount(4);
    list_->setHeaderLabels({"Connection", "Product", "Mode", "Device Name"});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setAccessibleName("Units");
    const int widths[] = {90, 65, 65, 80};
    for (int column = 0; column < 4; ++column) list_->setColumnWidth(column, widths[column]);
    MakeSortable(*list_);

    group_ = new QComboBox;
    group_->setObjectName("group");
    group_->setEditable(true);
    group_->setInsertPolicy(QComboBox::NoInsert);
    group_->addItem(kAllGroups);
    // The text part of the group box is read on its own; it says what it filters too.
    group_->lineEdit()->setAccessibleName("Group");
    password_ = new QLineEdit;
    password_->setObjectName("password");
    password_->setEchoMode(QLineEdit::Password);
    auto* filter = new QGroupBox("Filter");
    auto* filterForm = new QFormLayout(filter);
    filterForm->addRow("Group", group_);
    filterForm->addRow("Password", password_);

    refresh_ = new QPushButton("&Refresh");
    refresh_->setObjectName("refresh");
    info_ = new QLabel("Info");
    info_->hide();
    status_ = new QLabel;
    status_->setObjectName("status");
    status_->setWordWrap(true);
    status_->setMinimumWidth(180);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    indicator_ = new QProgressBar;
    indicator_->setObjectName("indicator");
    indicator_->setRange(0, kTopLevel);
    indicator_->setValue(kTopLevel);
    indicator_->setTextVisible(false);
    indicator_->setMaximumHeight(10);

    auto* statusBox = new QVBoxLayout;
    statusBox->addWidget(info_);
    statusBox->addWidget(status_, 1);
    statusBox->addWidget(indicator_);
    auto* side = new QVBoxLayout;
    side->addWidget(refresh_);
    side->addLayout(statusBox, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(filter);
    bottom->addLayout(side, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(bottom);

    // Runs on the worker. The hook is called outside the lock, and only the copy into usbUnits_ is
    // guarded, so FillListLocked on the interface thread always reads a whole list.
    refresher_.listUsbUnits = [this] {
        std::vector<std::string> units = listUsbUnits ? listUsbUnits() : std::vector<std::string>{};
        std::lock_guard<std::mutex> lock(usbMutex_);
        usbUnits_ = units;
        return units;
    };
    refresher_.onStatus = [this](const std::string& text) { SetStatus(text); };
    // Posted to the page's thread, because OnScanFinished touches widgets and the mutex-guarded
    // list.
    refresher_.onFinished = [this] {
        QMetaObject::invokeMethod(
            this, [this] { OnScanFinished(); }, Qt::QueuedConnection);
    };

    connect(refresh_, &QPushButton::clicked, this, &CConnection::Refresh);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CConnection::OnSelectionChanged);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { emit ConnectRequested(); });
    // A right click first makes the row under the pointer current, so the connect request acts on
    // that row. A click on empty space does nothing.
    connect(list_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QTreeWidgetItem* item = list_->itemAt(at)) {
            list_->setCurrentItem(item);
            emit ConnectRequested();
        }
    });
    // Every change counts, typed or put there by a tool through the accessibility interface.
    connect(password_, &QLineEdit::textChanged, this, &CConnection::OnPasswordEdited);
    // Each change of the group text, typed or chosen, refills the list at once through
    // GroupFilter.
    connect(group_, &QComboBox::currentTextChanged, this, [this] { FillList(); });
    connect(group_->lineEdit(), &QLineEdit::editingFinished, this, &CConnection::OnGroupEditingFinished);

    LoadFilter();
}

// closing_ is set first so that neither a running ramp loop nor a new StartRamp goes on. The
// broadcast is asked to stop before the worker is joined, so the join does not wait out a whole
// pass. A direction of 0 then ends the ramp loop before its thread is joined.
CConnection::~CConnection() {
    closing_ = true;
    scanner_.RequestStop();
    JoinWorker();
    scanner_.WaitIdle();
    {
        std::lock_guard<std::mutex> lock(rampMutex_);
        rampDirection_ = 0;
    }
    if (ramp_.joinable()) ramp_.join();
}

void CConnection::LoadFilter() {
    platform::Settings& settings = platform::CurrentSettings();
    // The password is kept for this run only. A password that an older version stored as
    // clear text is taken over once and then removed from the settings.
    const std::string stored = settings.GetString("Connection", "Password", kNoStoredPassword);
    // Only a value that differs from the marker counts as a stored password. Once taken over it is
    // removed, so the next start finds only the marker.
    if (stored != kNoStoredPassword) {
        {
            QSignalBlocker block(password_);  // taken over, not an edit
            password_->setText(QString::fromStdString(stored));
        }
        scanner_.SetPassword(stored);
        settings.Remove("Connection", "Password");
    }
    // A remembered group above 0 is added to the box if needed and made current with signals
    // blocked, so no fill runs before the first refresh.
    const int group = settings.GetInt("Connection", "Group", 0);
    if (group > 0) {
        const QString text = QString::number(group);
        QSignalBlocker block(group_);
        if (group_->findText(text, Qt::MatchExactly) < 0) group_->addItem(text);
        group_->setCurrentText(text);
    }
    status_->clear();
}

bool CConnection::HasSelection() const { return list_->currentItem() != nullptr && list_->currentItem()->isSelected(); }

// USB rows are never in rows_, and they are added first from fill index 0. So their fill index
// plus one is their 1-based USB number: the second USB row, fill index 1, gives 2. A LAN row gives
// -1.
int CConnection::SelectedUsbNumber() const {
    if (!HasSelection()) return -1;
    const int row = SortableItem::FillIndex(list_->currentItem());
    return rows_.count(row) == 0 && row >= 0 ? row + 1 : -1;
}

bool CConnection::IsLanSelection() const { return HasSelection() && SelectedUsbNumber() < 0; }

// Also records the unit as the remembered selection, so FillListLocked selects it again after a
// refill.
bool CConnection::GetSelectedUnit(DeviceInfo& unit) {
    if (!HasSelection()) return false;
    const auto it = rows_.find(SortableItem::FillIndex(list_->currentItem()));
    if (it == rows_.end()) return false;
    unit = it->second;
    selected_ = it->second;
    hasSelected_ = true;
    return true;
}

// refreshing_ covers the span from the start of the worker thread until OnScanFinished runs,
// including moments when the scanner itself is not busy.
bool CConnection::ScanRunning() const { return refreshing_ || scanner_.IsBusy(); }

// The recover command goes out even while a scan runs; only the new scan is skipped then.
// Everything the last scan found is dropped before the worker starts.
void CConnection::Refresh() {
    if (recoverRequested && recoverRequested()) {
        std::string error;
        if (!SendRecoverCommand(error)) SetStatus(error);
    }
    if (ScanRunning()) return;
    StartRamp(-1);
    EnableControls(false);
    {
        QSignalBlocker block(list_);
        list_->clear();
    }
    rows_.clear();
    {
        std::lock_guard<std::mutex> lock(usbMutex_);
        usbUnits_.clear();
    }
    scanner_.ClearUnits();
    EnableControls(false);
    // The old worker has already finished here, but it must be joined: assigning to a joinable
    // std::thread ends the program.
    JoinWorker();
    refreshing_ = true;
    worker_ = std::thread([this] { refresher_.Run(); });
}

void CConnection::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

void CConnection::WaitForScanEnd() {
    while (ScanRunning()) {
        scanner_.RequestStop();
        platform::WaitPumping(100);
        // The end message may wait in the queue of a user-interface loop that is not ours.
        if (!scanner_.IsBusy() && refreshing_) {
            JoinWorker();
            if (!scanner_.IsBusy()) refreshing_ = false;
        }
    }
}

void CConnection::SetLocked(bool locked) {
    // EnableControls(!locked) runs on every call, so SetLocked(false) turns the list, refresh,
    // password and group controls back on at once.
    locked_ = locked;
    EnableControls(!locked);
}

void CConnection::EnableControls(bool enable) {
    for (QWidget* control : std::initializer_list<QWidget*>{list_, refresh_, password_, group_})
        control->setEnabled(enable);
}

// If the list lock is not free within 500 ms, the list stays empty until a later refill. If
// another refresh started meanwhile, the controls and ramp are left to it. The indicator range is
// reset because OnRampLevel may have switched it to busy mode (0, 0). A locked page keeps its
// controls disabled.
void CConnection::OnScanFinished() {
    refreshing_ = false;
    std::unique_lock<std::timed_mutex> lock(listMutex_, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(500))) return;  // the next refresh fills the list again
    FillGroupList();
    FillListLocked();
    if (ScanRunning()) return;
    for (int column = 0; column < list_->columnCount(); ++column) list_->resizeColumnToContents(column);
    indicator_->setRange(0, kTopLevel);
    if (locked_) return;
    refresh_->setEnabled(true);
    if (!ScanRunning()) {
        EnableControls(true);
        StartRamp(1);
    }
}

void CConnection::FillList() {
    std::unique_lock<std::timed_mutex> lock(listMutex_, std::defer_lock);
    if (lock.try_lock_for(std::chrono::milliseconds(500))) FillListLocked();
}

// Text that is not a valid group is reset to "<all>" without a signal, so no second fill starts,
// and 0 is returned for it.
int CConnection::GroupFilter() {
    const int group = GroupNumber(group_->currentText());
    if (group == 0 && group_->currentText() != kAllGroups) {
        QSignalBlocker block(group_);
        group_->setCurrentText(kAllGroups);
    }
    return group;
}

// Callers must hold listMutex_. The list's signals are blocked so that clearing it does not run
// OnSelectionChanged and lose the remembered LAN unit.
void CConnection::FillListLocked() {
    QSignalBlocker block(list_);
    list_->clear();
    rows_.clear();
    std::vector<std::string> usbUnits;
    {
        std::lock_guard<std::mutex> lock(usbMutex_);
        usbUnits = usbUnits_;
    }
    // Rows are added in the list's own order and keep it as their fill index; the header's
    // sort applies once they are all in.
    int fillIndex = 0;
    for (const std::string& line : usbUnits) {
        std::vector<std::string> parts = SplitTabs(line);
        // Pads missing columns with empty strings and drops any beyond the third: "X\tY" becomes
        // "X", "Y", "".
        parts.resize(3);
        list_->addTopLevelItem(MakeRow(fillIndex++, "USB", parts[0], parts[1], parts[2]));
    }
    QTreeWidgetItem* reselect = nullptr;
    // LAN units continue the fill indices after the USB rows, and rows_ is keyed by those indices.
    for (const DeviceInfo& unit : scanner_.CopyUnits(static_cast<uint8_t>(GroupFilter()))) {
        auto* item = MakeRow(fillIndex, unit.AddressText(), unit.infoText.empty() ? "n/a" : ProductText(unit),
                             ModeColumnText(unit), unit.Info("SYSNAME"));
        list_->addTopLevelItem(item);
        rows_[fillIndex++] = unit;
        // Only the first unit that matches the remembered one is selected again.
        if (hasSelected_ && !reselect && unit.SameUnit(selected_)) reselect = item;
    }
    SortRows(*list_);
    if (reselect) {
        list_->setCurrentItem(reselect);
        reselect->setSelected(true);
    }
    // Counted after every fill, including one with no rows, then announced.
    ++fillCount_;
    emit ListFilled();
}

// Only adds the groups the scanner has seen; a group that is gone stays in the box.
void CConnection::FillGroupList() {
    for (uint8_t group : scanner_.GroupSet()) {
        const QString text = QString::number(group);
        if (group_->findText(text, Qt::MatchExactly) < 0) {
            QSignalBlocker block(group_);
            group_->addItem(text);
        }
    }
}

void CConnection::OnSelectionChanged() {
    // A row selected without the keyboard or the mouse (through the accessibility interface)
    // becomes the current one too, so that Configure takes it.
    const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
    if (!chosen.isEmpty() && list_->currentItem() != chosen.front())
        list_->setCurrentItem(chosen.front(), 0, QItemSelectionModel::NoUpdate);
    if (!HasSelection()) return;
    const auto it = rows_.find(SortableItem::FillIndex(list_->currentItem()));
    if (it != rows_.end()) {
        selected_ = it->second;
        hasSelected_ = true;
    } else {
        // A USB row: no LAN unit to find again after the next refill.
        hasSelected_ = false;
    }
}

// The scanner takes the new password at once. The list itself is refilled only when group editing
// finishes, through passwordChanged_.
void CConnection::OnPasswordEdited(const QString& text) {
    scanner_.SetPassword(text.toStdString());
    passwordChanged_ = true;
}

// Stores 0 when the text is not a group number, so the next start shows "<all>".
void CConnection::OnGroupEditingFinished() {
    const int group = GroupNumber(group_->currentText());
    if (group > 0 && group_->findText(QString::number(group), Qt::MatchExactly) < 0) {
        QSignalBlocker block(group_);
        group_->addItem(QString::number(group));
    }
    platform::CurrentSettings().SetInt("Connection", "Group", group);
    if (passwordChanged_) {
        FillList();
        passwordChanged_ = false;
    }
}

// Safe to call from any thread, since only the text is guarded. Several calls before the queue
// runs show only the last text, once for each call.
void CConnection::SetStatus(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(statusMutex_);
        statusText_ = text;
    }
    QMetaObject::invokeMethod(
        this, [this] { ShowStatus(); }, Qt::QueuedConnection);
}

void CConnection::ShowStatus() {
    std::lock_guard<std::mutex> lock(statusMutex_);
    status_->setText(QString::fromStdString(statusText_));
}

// The direction is changed even while a ramp runs, so the running loop turns around from its
// current level instead of starting a second thread. Only a finished thread is joined here.
void CConnection::StartRamp(int direction) {
    std::lock_guard<std::mutex> lock(rampMutex_);
    rampDirection_ = direction;
    if (rampRunning_ || closing_) return;
    if (ramp_.joinable()) ramp_.join();  // a finished ramp: it only has to leave its function
    rampRunning_ = true;
    ramp_ = std::thread([this] { RunRamp(); });
}

// Steps one level per tick, 10 ms falling and 20 ms rising, and stops when the direction becomes 0
// or the next level leaves 0..kTopLevel. For example, a falling ramp posts 20, 19 and so on down
// to 0, then stops at -1 and posts 0 once more after it has ended.
void CConnection::RunRamp() {
    auto direction = [this] {
        std::lock_guard<std::mutex> lock(rampMutex_);
        return rampDirection_;
    };
    auto post = [this](int level) {
        QMetaObject::invokeMethod(
            this, [this, level] { OnRampLevel(level); }, Qt::QueuedConnection);
    };
    // A falling ramp starts full and a rising one empty. A reversal keeps the level it has
    // reached.
    int level = direction() < 0 ? kTopLevel : 0;
    // A rising ramp waits first, so that a quick second refresh does not flicker.
    for (int waited = 0; waited < 800 && direction() > 0 && !closing_; waited += 20)
        platform::CurrentClock().SleepMs(20);
    while (!closing_) {
        const int step = direction();
        if (step == 0) break;
        post(level);
        const int next = level + step;
        if (next < 0 || next > kTopLevel) break;
        platform::CurrentClock().SleepMs(step < 0 ? 10 : 20);
        level = next;
    }
    {
        std::lock_guard<std::mutex> lock(rampMutex_);
        rampRunning_ = false;
        rampDirection_ = 0;
    }
    // The last level once more, now that the ramp has ended.
    if (!closing_) post(level);
}

// At level 0 with the ramp over and a scan still running, the bar switches to busy mode (range 0,
// 0). Only the end levels do more: while the ramp still runs they clear the status line; after it
// has ended, level 0 shows the info label, and either end gives the list the focus.
void CConnection::OnRampLevel(int level) {
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(rampMutex_);
        running = rampRunning_;
    }
    // While a refresh waits for its units the indicator shows that work goes on.
    if (!running && level == 0 && ScanRunning())
        indicator_->setRange(0, 0);
    else
        indicator_->setValue(level);
    if (level != 0 && level != kTopLevel) return;
    if (running) {
        status_->clear();
        return;
    }
    if (level == 0) info_->show();
    list_->setFocus();
}

}  // namespace zbrv::app
