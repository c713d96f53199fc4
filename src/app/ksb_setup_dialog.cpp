// The KSB system window, its "Pick Group" dialog and the "Export List" dialog.
#include "app/ksb_setup_dialog.h"

#include <algorithm>
#include <unordered_set>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/sortable_item.h"
#include "discovery/unit_commands.h"
#include "pages/dialog_runner.h"
#include "pages/password_dialog.h"
#include "platform/ui_hooks.h"
#include "platform/wait.h"

namespace zbrv::app {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;
using platform::ShowMessage;

// The first entry of the group box; it stands for group filter 0, which shows the units of every
// group, and GroupFilter writes it back over any text that is not a valid group.
constexpr const char* kAllGroups = "<all>";

// Gives the trimmed text's number when it lies in 1..high, else 0, so callers can read 0 as
// "nothing valid". With high 255: " 12 " gives 12, while "0", "300" and "abc" give 0.
int PositiveNumber(const QString& text, int high) {
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok && number > 0 && number <= high ? number : 0;
}

// How often the window looks at a running operation.
constexpr int kOperationTickMs = 50;

// Group 0 is the filter's "all" and takes every unit; any other group must appear in the unit's
// own group list.
bool InGroup(const DeviceInfo& unit, int group) {
    if (group == 0) return true;
    const std::vector<int> groups = unit.GroupList();
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace

// ---- the window -------------------------------------------------------------------------

CKsbSystemDialog::CKsbSystemDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Configure Ethernet KSB System");
    setModal(false);
    table_ = new QTreeWidget;
    table_->setObjectName("ksbTable");
    table_->setRootIsDecorated(false);
    // Rows of one line each: the view finds a row's place without measuring the rows above.
    table_->setUniformRowHeights(true);
    // Whole rows are selected, several at once, and a right click only emits
    // customContextMenuRequested, which ShowOptionsMenu answers.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Column count, titles and widths all come from kKsbColumns, in its order.
    table_->setColumnCount(static_cast<int>(kKsbColumnCount));
    QStringList titles;
    for (const KsbColumn& column : kKsbColumns) titles << column.title;
    table_->setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(kKsbColumnCount); ++i)
        table_->setColumnWidth(i, kKsbColumns[static_cast<size_t>(i)].width);
    MakeSortable(*table_);

    group_ = new QComboBox;
    // NoInsert keeps typed text out of the list, so only OnScanFinished adds groups to it.
    group_->setEditable(true);
    group_->setInsertPolicy(QComboBox::NoInsert);
    group_->addItem(kAllGroups);
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    master_ = new QCheckBox("&Master");
    master_->setChecked(true);
    protected_ = new QCheckBox("Pro&tected");
    auto* filter = new QGroupBox("Filter");
    auto* form = new QFormLayout(filter);
    form->addRow("&Group:", group_);
    form->addRow("&Password:", password_);
    auto* include = new QHBoxLayout;
    include->addWidget(new QLabel("Include in list:"));
    include->addWidget(master_);
    include->addWidget(protected_);
    form->addRow(include);

    refresh_ = new QPushButton("&Refresh");
    auto* exportButton = new QPushButton("E&xport to file...");
    auto* ok = new QPushButton("&OK");
    auto* closeButton = new QPushButton("&Close");
    // The operations of the table's context menu, for the keyboard and screen readers too.
    options_ = new QPushButton("O&ptions");
    options_->setObjectName("ksbOptions");
    options_->setAccessibleName("Options");
    options_->setAccessibleDescription("Operations on the selected units");
    // The button's menu is built by the same AddOperations as the context menu, so both offer the
    // same actions.
    auto* optionsMenu = new QMenu("Options", options_);
    AddOperations(*optionsMenu);
    options_->setMenu(optionsMenu);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {refresh_, options_, exportButton, ok, closeButton}) buttons->addWidget(button);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(filter, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    resize(1000, 420);

    progress_ = new QProgressDialog(this);
    progress_->setObjectName("ksbProgress");
    progress_->setWindowTitle("Configure Ethernet KSB System");
    progress_->setAccessibleName("Progress of the operation");
    progress_->setWindowModality(Qt::WindowModal);
    // With auto close and auto reset off, reaching the maximum neither hides nor resets the
    // dialog; FinishOperation does both itself. Minimum duration 0 shows it at once in
    // StartOperation, and reset plus hide keep it out of sight until then.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    progress_->reset();
    progress_->hide();
    // The worker checks cancel_ before each unit, so a cancel takes effect after the unit being
    // sent to.
    connect(progress_, &QProgressDialog::canceled, this, [this] { cancel_ = true; });
    // While a worker runs, this timer drives OnOperationTick every kOperationTickMs.
    poll_ = new QTimer(this);
    poll_->setInterval(kOperationTickMs);
    connect(poll_, &QTimer::timeout, this, &CKsbSystemDialog::OnOperationTick);

    // The call is queued, so OnScanFinished runs on the window's event loop whatever thread the
    // scanner calls back from.
    scanner_.SetCallback([this] {
        QMetaObject::invokeMethod(
            this, [this] { OnScanFinished(); }, Qt::QueuedConnection);
    });
    connect(refresh_, &QPushButton::clicked, this, &CKsbSystemDialog::Refresh);
    connect(exportButton, &QPushButton::clicked, this, &CKsbSystemDialog::Export);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(table_, &QTreeWidget::customContextMenuRequested, this, &CKsbSystemDialog::ShowOptionsMenu);
    // Group and Master only filter the units already scanned. Protected starts a new scan, because
    // StartScan passes it to the scanner as its drop setting.
    connect(group_, &QComboBox::currentTextChanged, this, [this] { FillTable(); });
    connect(master_, &QCheckBox::clicked, this, [this] { FillTable(); });
    connect(protected_, &QCheckBox::clicked, this, &CKsbSystemDialog::Refresh);
    // The flag marks a password typed but not yet used. If the scanner is busy when editing ends,
    // the flag stays set and the next editingFinished tries again.
    connect(password_, &QLineEdit::textEdited, this, [this] { passwordChanged_ = true; });
    connect(password_, &QLineEdit::editingFinished, this, [this] {
        if (!passwordChanged_ || scanner_.IsBusy()) return;
        passwordChanged_ = false;
        scanner_.SetPassword(password_->text().toStdString());
        StartScan();
    });
    // Refills the table from the typed group only while a password edit is still pending.
    connect(group_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (passwordChanged_) FillTable();
    });
}

// The operation worker is joined first, then the scanner is stopped and waited for, so no thread
// of either kind still runs when the members go away.
CKsbSystemDialog::~CKsbSystemDialog() {
    StopOperation();
    scanner_.RequestStop();
    scanner_.WaitIdle();
}

// Ignored while a scan runs. Otherwise both the tree and the row model are emptied, so the rescan
// fills an empty table and fits its columns again.
void CKsbSystemDialog::Refresh() {
    if (scanner_.IsBusy()) return;
    table_->clear();
    rows_.Clear();
    StartScan();
}

// Refresh and Protected stay disabled while the scan runs, so the drop setting cannot change
// mid-scan. They are enabled again at once if the scan does not start.
void CKsbSystemDialog::StartScan() {
    if (scanner_.IsBusy()) return;
    refresh_->setEnabled(false);
    protected_->setEnabled(false);
    scanner_.SetDropProtected(!protected_->isChecked());
    if (!scanner_.StartScan()) {
        refresh_->setEnabled(true);
        protected_->setEnabled(true);
    }
}

void CKsbSystemDialog::OnScanFinished() {
    refresh_->setEnabled(true);
    protected_->setEnabled(true);
    // With no units, only the buttons come back; the table and the group list stay as they were.
    if (!scanner_.HasUnits()) return;
    // The columns fit the units once, when they fill an empty table. After an operation the
    // same units come back; measuring every text again would hold the window up as long
    // as the operation itself, and undo the widths the operator chose meanwhile.
    const bool fitColumns = table_->topLevelItemCount() == 0;
    // Adds each group not yet listed. The signal blocker keeps addItem from reaching
    // currentTextChanged, which would refill the table once per new group.
    for (uint8_t group : scanner_.GroupSet()) {
        const QString text = QString::number(group);
        if (group_->findText(text, Qt::MatchExactly) < 0) {
            QSignalBlocker block(group_);
            group_->addItem(text);
        }
    }
    FillTable();
    if (fitColumns)
        for (int column = 0; column < table_->columnCount(); ++column) table_->resizeColumnToContents(column);
}

// Returns 1..255, or 0 for all groups. Invalid text is replaced by "<all>" with signals blocked,
// so the reset does not start another FillTable. For example "abc" gives 0 and the box shows
// "<all>", while "7" gives 7.
int CKsbSystemDialog::GroupFilter() {
    const int group = PositiveNumber(group_->currentText(), 255);
    if (group == 0 && group_->currentText() != kAllGroups) {
        QSignalBlocker block(group_);
        group_->setCurrentText(kAllGroups);
    }
    return group;
}

void CKsbSystemDialog::FillTable() {
    const int group = GroupFilter();
    // GroupFilter never returns more than 255, so the cast to uint8_t keeps its value.
    rows_.Fill(scanner_.CopyUnits(static_cast<uint8_t>(group)), master_->isChecked());
    const auto& rows = rows_.Rows();
    // Rows keep their selection by unit, and the order the header chose.
    std::unordered_set<std::string> selected;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        const QTreeWidgetItem* item = table_->topLevelItem(index.row());
        if (item && !item->isHidden()) selected.insert(item->text(0).toStdString());
    }
    table_->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* item = new SortableItem;
        // The row's index in rows_ goes with the item, so SelectedUnits still finds its unit after
        // the header re-sorts the table.
        item->setData(0, kFillIndexRole, static_cast<int>(i));
        for (size_t column = 0; column < kKsbColumnCount; ++column) {
            item->setText(static_cast<int>(column), QString::fromStdString(rows[i].texts[column]));
            if (kKsbColumns[column].align == ColumnAlign::Centre)
                item->setTextAlignment(static_cast<int>(column), Qt::AlignCenter);
        }
        items.push_back(item);
    }
    // All items are added in one call, still in rows_ order.
    table_->addTopLevelItems(items);
    // Rows of other groups stay in the list until the next refresh; the filter hides them.
    for (size_t i = 0; i < rows.size(); ++i) items[static_cast<qsizetype>(i)]->setHidden(!InGroup(rows[i].unit, group));
    // The predicate treats the table row as an index into rows, which holds only before SortRows
    // reorders the items; that is why selection comes first.
    SelectRows(*table_, [&](int row) { return selected.count(rows[static_cast<size_t>(row)].texts[0]) > 0; });
    SortRows(*table_);
}

// Each action calls Run with its own operation; the object names let the actions be found by name.
void CKsbSystemDialog::AddOperations(QMenu& menu) {
    QMenu* ident = menu.addMenu("&Ident");
    ident->menuAction()->setObjectName("ksbIdent");
    const auto add = [this](QMenu& into, const char* text, const char* name, UnitOperation operation) {
        QAction* action = into.addAction(text, this, [this, operation] { Run(operation); });
        action->setObjectName(name);
    };
    add(*ident, "S&tart", "ksbIdentStart", UnitOperation::IdentStart);
    add(*ident, "&Stop", "ksbIdentStop", UnitOperation::IdentStop);
    menu.addSeparator();
    add(menu, "&Reboot", "ksbReboot", UnitOperation::Reboot);
    add(menu, "&Assign Group...", "ksbAssignGroup", UnitOperation::AssignGroup);
    add(menu, "Set Password...", "ksbSetPassword", UnitOperation::SetPassword);
}

// A fresh menu for each request, opened at the click point mapped from viewport to screen
// coordinates.
void CKsbSystemDialog::ShowOptionsMenu(const QPoint& at) {
    QMenu menu("Options", this);
    AddOperations(menu);
    menu.exec(table_->viewport()->mapToGlobal(at));
}

// Walks the table in its displayed order and skips hidden rows and any fill index outside rows_.
std::vector<DeviceInfo> CKsbSystemDialog::SelectedUnits() const {
    std::vector<DeviceInfo> selected;
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = table_->topLevelItem(i);
        const auto row = static_cast<size_t>(item->data(0, kFillIndexRole).toInt());
        if (item->isSelected() && !item->isHidden() && row < rows_.Rows().size())
            selected.push_back(rows_.Rows()[row].unit);
    }
    return selected;
}

// Only one operation at a time. Group and password are asked for before anything is sent, and
// backing out of any of these dialogs sends nothing.
void CKsbSystemDialog::Run(UnitOperation operation) {
    if (OperationRunning()) return;
    // SelectUnits can leave some selected units out; selection.excluded counts them for the group
    // note.
    const UnitSelection selection = SelectUnits(operation, SelectedUnits());
    if (selection.units.empty()) {
        ShowMessage(NoUnitMessage(operation), MessageIcon::Warning);
        return;
    }
    PendingOperation pending;
    pending.operation = operation;
    pending.units = selection.units;
    if (operation == UnitOperation::AssignGroup) {
        if (selection.excluded > 0) ShowMessage(kGroupExclusionNote, MessageIcon::Information);
        CPickGroupDialog pick(scanner_.GroupSet(), this);
        // A cancelled pick, or a pick with no valid group, ends here; the operator then confirms
        // the chosen group before it is sent.
        if (RunDialog(pick) != QDialog::Accepted || pick.Group() == 0) return;
        if (ShowMessage(GroupQuestion(pick.Group()), MessageIcon::Question, MessageButtons::OkCancel) !=
            MessageResult::Ok)
            return;
        // Pick Group allows only 1..63, so the group fits uint8_t.
        pending.group = static_cast<uint8_t>(pick.Group());
    } else if (operation == UnitOperation::SetPassword) {
        CEnterPasswordDialog enter(this);
        if (RunDialog(enter) != QDialog::Accepted) return;
        pending.password = enter.Password();
    }
    // pending_ is replaced only here, and Run returns early while a worker exists, so the worker
    // never sees it change.
    pending_ = std::move(pending);
    StartOperation(0);
}

// Resets the shared flags, then starts a worker that sends to units from `from` to the end. The
// bar starts at `from`, so a resumed run shows earlier units as done: with 5 units resumed at 3 it
// starts at 3 of 5.
void CKsbSystemDialog::StartOperation(size_t from) {
    cancel_ = false;
    workerDone_ = false;
    reached_ = from;
    failedAt_ = kNoFailure;
    failure_.clear();
    const int total = static_cast<int>(pending_.units.size());
    progress_->setLabelText(QString("Sending to %1 units...").arg(total));
    progress_->setRange(0, total);
    progress_->setValue(static_cast<int>(from));
    progress_->show();
    // The worker reads only pending_, which stays as it is until the worker has ended.
    worker_ = std::thread([this, from] {
        const std::vector<DeviceInfo>& units = pending_.units;
        // Stops at the first unit that refuses, storing its index and error. reached_ counts the
        // units done, for the bar.
        for (size_t i = from; i < units.size() && !cancel_; ++i) {
            std::string error;
            if (!SendOperationToUnit(pending_.operation, units[i], pending_.group, pending_.password, error)) {
                failedAt_ = i;
                failure_ = error;
                break;
            }
            reached_ = i + 1;
        }
        workerDone_ = true;
    });
    poll_->start();
}

// Runs on the window's thread. The join comes before FinishOperation because OperationRunning
// looks at joinable(), and StartOperation must not assign to a thread object that is still
// joinable.
void CKsbSystemDialog::OnOperationTick() {
    if (progress_->wasCanceled()) cancel_ = true;
    progress_->setValue(static_cast<int>(reached_.load()));
    if (!workerDone_) return;
    poll_->stop();
    worker_.join();
    FinishOperation();
}

void CKsbSystemDialog::FinishOperation() {
    // Cancellation is read before the dialog is reset and hidden.
    const bool cancelled = cancel_;
    progress_->reset();
    progress_->hide();
    const UnitOperation operation = pending_.operation;
    if (failedAt_ != kNoFailure) {
        // The stop stays; the operator learns which unit it was and what the others missed.
        const DeviceInfo& unit = pending_.units[failedAt_];
        // Counts the units after the failed one. With 5 units and a failure at index 1, 3 were not
        // reached; answering Yes resumes at index 2 and skips the unit that refused.
        const size_t notReached = pending_.units.size() - failedAt_ - 1;
        std::string text = OperationErrorMessage(failure_) + "\n\nUnit " + unit.MacText() + " (" + unit.AddressText() +
                           ") did not take the command.\n" + std::to_string(notReached) + " selected unit" +
                           (notReached == 1 ? " was" : "s were") + " not reached.";
        if (notReached > 0 && ShowMessage(text + "\n\nGo on with the remaining units?", MessageIcon::Warning,
                                          MessageButtons::YesNo, {}, MessageResult::No) == MessageResult::Yes) {
            StartOperation(failedAt_ + 1);
            return;
        }
        // When the failed unit was the last, there is nothing to go on with, so only the warning
        // shows.
        if (notReached == 0) ShowMessage(text, MessageIcon::Warning);
        // Rescans after a failed group assignment, so the table shows which units took the new
        // group.
        if (operation == UnitOperation::AssignGroup) StartScan();
        return;
    }
    // A failure is handled above even if cancel was also pressed; a plain cancel ends with no
    // rescan and no message.
    if (cancelled) return;
    if (operation == UnitOperation::AssignGroup) StartScan();
    if (operation == UnitOperation::SetPassword) {
        StartScan();
        ShowMessage(kPasswordSetMessage, MessageIcon::Information);
    }
}

// Asks the worker to stop after its current unit and waits for it. FinishOperation is not called,
// so no message appears.
void CKsbSystemDialog::StopOperation() {
    cancel_ = true;
    poll_->stop();
    if (worker_.joinable()) worker_.join();
}

void CKsbSystemDialog::Export() {
    // The lines come from the row model, not from the tree widget.
    CExportListDialog dialog(rows_.ExportLines(), this);
    RunDialog(dialog);
}

// ---- Pick Group -------------------------------------------------------------------------

CPickGroupDialog::CPickGroupDialog(const std::vector<uint8_t>& groups, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Pick Group");
    list_ = new QListWidget;
    for (uint8_t group : groups) {
        // Each entry keeps its group number as data, and choosing an entry copies it into the edit
        // field, so Group() reads only the edit.
        auto* item = new QListWidgetItem(QString("Group %1").arg(group), list_);
        item->setData(Qt::UserRole, group);
    }
    edit_ = new QLineEdit;
    // The validator still lets through text such as an empty field while typing. Group() checks
    // 1..63 again, and OK stays disabled while it gives 0.
    edit_->setValidator(new QIntValidator(1, 63, edit_));
    ok_ = new QPushButton("OK");
    ok_->setDefault(true);
    ok_->setEnabled(false);
    auto* cancel = new QPushButton("Cancel");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Pick from these groups:"));
    layout->addWidget(list_);
    layout->addWidget(new QLabel("...or enter directly:"));
    layout->addWidget(edit_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item) edit_->setText(QString::number(item->data(Qt::UserRole).toInt()));
    });
    connect(edit_, &QLineEdit::textChanged, this, [this] { ok_->setEnabled(Group() != 0); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CPickGroupDialog::Group() const { return PositiveNumber(edit_->text(), 63); }

// ---- Export List ------------------------------------------------------------------------

CExportListDialog::CExportListDialog(std::vector<std::string> lines, QWidget* parent)
    : QDialog(parent), lines_(std::move(lines)) {
    setWindowTitle("Export List");
    semicolon_ = new QRadioButton("S&emicolon");
    comma_ = new QRadioButton("&Comma");
    tab_ = new QRadioButton("&Tab");
    other_ = new QRadioButton("&Other");
    // Holds one character, starts as ";" and can be edited only while Other is chosen.
    otherEdit_ = new QLineEdit(";");
    otherEdit_->setMaxLength(1);
    otherEdit_->setMaximumWidth(40);
    otherEdit_->setEnabled(false);
    semicolon_->setChecked(true);
    quote_ = new QComboBox;
    quote_->addItems({"<none>", "\"", "'"});
    auto* separator = new QGroupBox("Separator");
    auto* separatorRows = new QVBoxLayout(separator);
    for (QRadioButton* button : {semicolon_, comma_, tab_}) separatorRows->addWidget(button);
    auto* otherRow = new QHBoxLayout;
    otherRow->addWidget(other_);
    otherRow->addWidget(otherEdit_);
    otherRow->addStretch();
    separatorRows->addLayout(otherRow);
    auto* options = new QGroupBox("File Options");
    auto* optionRows = new QVBoxLayout(options);
    optionRows->addWidget(separator);
    auto* quoteRow = new QFormLayout;
    quoteRow->addRow("Text recognition", quote_);
    optionRows->addLayout(quoteRow);
    auto* save = new QPushButton("&Save...");
    save->setDefault(true);
    auto* cancel = new QPushButton("&Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addLayout(buttons);

    // Semicolon and Comma write their own character into the field. Tab leaves the field as it is,
    // and Other fills in ";" if the field is empty, so Format always passes some text.
    connect(semicolon_, &QRadioButton::clicked, this, [this] {
        otherEdit_->setText(";");
        otherEdit_->setEnabled(false);
    });
    connect(comma_, &QRadioButton::clicked, this, [this] {
        otherEdit_->setText(",");
        otherEdit_->setEnabled(false);
    });
    connect(tab_, &QRadioButton::clicked, this, [this] { otherEdit_->setEnabled(false); });
    connect(other_, &QRadioButton::clicked, this, [this] {
        otherEdit_->setEnabled(true);
        if (otherEdit_->text().isEmpty()) otherEdit_->setText(";");
    });
    connect(save, &QPushButton::clicked, this, &CExportListDialog::Save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Semicolon is the fallback when no other button is checked.
ExportSeparatorChoice CExportListDialog::Choice() const {
    if (comma_->isChecked()) return ExportSeparatorChoice::Comma;
    if (tab_->isChecked()) return ExportSeparatorChoice::Tab;
    if (other_->isChecked()) return ExportSeparatorChoice::Other;
    return ExportSeparatorChoice::Semicolon;
}

ExportFormat CExportListDialog::Format() const {
    ExportFormat format;
    // The choice and the field's text both go to ExportSeparator, which decides how the separator
    // comes from them.
    format.separator = ExportSeparator(Choice(), otherEdit_->text().toStdString());
    format.quote = quote_->currentIndex() == 1   ? ExportQuote::Double
                   : quote_->currentIndex() == 2 ? ExportQuote::Single
                                                 : ExportQuote::None;
    return format;
}

// The proposed file name depends on the separator choice.
std::string CExportListDialog::ProposedName() const { return ProposedExportName(Choice()); }

// chooseFile, when set, replaces the file dialog. An empty path or a failed write keeps the dialog
// open; only a written file accepts it.
void CExportListDialog::Save() {
    std::string path;
    if (chooseFile) {
        path = chooseFile(ProposedName());
    } else {
        QFileDialog dialog(this, QString(), QString::fromStdString(ProposedName()));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({QString(kExportFilterText) + " (*.csv *.txt)", QString(kExportFilterAll) + " (*)"});
        // "All files" is preselected, so a name the operator types is not limited to the text-file
        // filter.
        dialog.selectNameFilter(QString(kExportFilterAll) + " (*)");
        if (RunDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().front().toStdString();
    }
    if (path.empty()) return;  // the dialog stays open
    std::string error;
    if (!WriteExportFile(path, lines_, Format(), error)) {
        ShowMessage(error, MessageIcon::Error);
        return;
    }
    accept();
}

}  // namespace zbrv::app
