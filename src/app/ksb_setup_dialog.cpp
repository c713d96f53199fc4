// The KSB system window, its "Pick Group" dialog and the "Export List" dialog.
#include "app/ksb_setup_dialog.h"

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
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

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

constexpr const char* kAllGroups = "<all>";

int PositiveNumber(const QString& text, int high) {
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok && number > 0 && number <= high ? number : 0;
}

}  // namespace

// ---- the window -------------------------------------------------------------------------

CKsbSystemDialog::CKsbSystemDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Configure Ethernet KSB System");
    setModal(false);
    table_ = new QTreeWidget;
    table_->setObjectName("ksbTable");
    table_->setRootIsDecorated(false);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setColumnCount(static_cast<int>(kKsbColumnCount));
    QStringList titles;
    for (const KsbColumn& column : kKsbColumns) titles << column.title;
    table_->setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(kKsbColumnCount); ++i)
        table_->setColumnWidth(i, kKsbColumns[static_cast<size_t>(i)].width);

    group_ = new QComboBox;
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
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {refresh_, exportButton, ok, closeButton}) buttons->addWidget(button);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(filter, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    resize(1000, 420);

    scanner_.SetCallback([this] {
        QMetaObject::invokeMethod(
            this, [this] { OnScanFinished(); }, Qt::QueuedConnection);
    });
    connect(refresh_, &QPushButton::clicked, this, &CKsbSystemDialog::Refresh);
    connect(exportButton, &QPushButton::clicked, this, &CKsbSystemDialog::Export);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(table_, &QTreeWidget::customContextMenuRequested, this, &CKsbSystemDialog::ShowOptionsMenu);
    connect(group_, &QComboBox::currentTextChanged, this, [this] { FillTable(); });
    connect(master_, &QCheckBox::clicked, this, [this] { FillTable(); });
    connect(protected_, &QCheckBox::clicked, this, &CKsbSystemDialog::Refresh);
    connect(password_, &QLineEdit::textEdited, this, [this] { passwordChanged_ = true; });
    connect(password_, &QLineEdit::editingFinished, this, [this] {
        if (!passwordChanged_ || scanner_.IsBusy()) return;
        passwordChanged_ = false;
        scanner_.SetPassword(password_->text().toStdString());
        StartScan();
    });
    connect(group_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (passwordChanged_) FillTable();
    });
}

CKsbSystemDialog::~CKsbSystemDialog() {
    scanner_.RequestStop();
    scanner_.WaitIdle();
}

void CKsbSystemDialog::Refresh() {
    if (scanner_.IsBusy()) return;
    table_->clear();
    rows_.Clear();
    StartScan();
}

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
    if (!scanner_.HasUnits()) return;
    for (uint8_t group : scanner_.GroupSet()) {
        const QString text = QString::number(group);
        if (group_->findText(text, Qt::MatchExactly) < 0) {
            QSignalBlocker block(group_);
            group_->addItem(text);
        }
    }
    FillTable();
    for (int column = 0; column < table_->columnCount(); ++column) table_->resizeColumnToContents(column);
}

int CKsbSystemDialog::GroupFilter() {
    const int group = PositiveNumber(group_->currentText(), 255);
    if (group == 0 && group_->currentText() != kAllGroups) {
        QSignalBlocker block(group_);
        group_->setCurrentText(kAllGroups);
    }
    return group;
}

void CKsbSystemDialog::FillTable() {
    rows_.Fill(scanner_.CopyUnits(static_cast<uint8_t>(GroupFilter())), master_->isChecked());
    const auto& rows = rows_.Rows();
    while (table_->topLevelItemCount() > static_cast<int>(rows.size()))
        delete table_->takeTopLevelItem(table_->topLevelItemCount() - 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        QTreeWidgetItem* item = table_->topLevelItem(static_cast<int>(i));
        if (!item) {
            item = new QTreeWidgetItem;
            table_->addTopLevelItem(item);
        }
        for (size_t column = 0; column < kKsbColumnCount; ++column) {
            item->setText(static_cast<int>(column), QString::fromStdString(rows[i].texts[column]));
            if (kKsbColumns[column].align == ColumnAlign::Centre)
                item->setTextAlignment(static_cast<int>(column), Qt::AlignCenter);
        }
    }
}

void CKsbSystemDialog::ShowOptionsMenu(const QPoint& at) {
    QMenu menu("Options", this);
    QMenu* ident = menu.addMenu("&Ident");
    ident->addAction("S&tart", this, [this] { Run(UnitOperation::IdentStart); });
    ident->addAction("&Stop", this, [this] { Run(UnitOperation::IdentStop); });
    menu.addSeparator();
    menu.addAction("&Reboot", this, [this] { Run(UnitOperation::Reboot); });
    menu.addAction("&Assign Group...", this, [this] { Run(UnitOperation::AssignGroup); });
    menu.addAction("Set Password...", this, [this] { Run(UnitOperation::SetPassword); });
    menu.exec(table_->viewport()->mapToGlobal(at));
}

void CKsbSystemDialog::Run(UnitOperation operation) {
    std::vector<DeviceInfo> selected;
    for (int i = 0; i < table_->topLevelItemCount(); ++i)
        if (table_->topLevelItem(i)->isSelected() && static_cast<size_t>(i) < rows_.Rows().size())
            selected.push_back(rows_.Rows()[static_cast<size_t>(i)].unit);
    const UnitSelection selection = SelectUnits(operation, selected);
    if (selection.units.empty()) {
        ShowMessage(NoUnitMessage(operation), MessageIcon::Warning);
        return;
    }
    std::string error;
    switch (operation) {
        case UnitOperation::AssignGroup: {
            if (selection.excluded > 0) ShowMessage(kGroupExclusionNote, MessageIcon::Information);
            CPickGroupDialog pick(scanner_.GroupSet(), this);
            if (RunDialog(pick) != QDialog::Accepted || pick.Group() == 0) return;
            if (ShowMessage(GroupQuestion(pick.Group()), MessageIcon::Question, MessageButtons::OkCancel) !=
                MessageResult::Ok)
                return;
            if (!SendGroup(selection.units, static_cast<uint8_t>(pick.Group()), error))
                ShowMessage(OperationErrorMessage(error), MessageIcon::Warning);
            StartScan();
            return;
        }
        case UnitOperation::SetPassword: {
            CEnterPasswordDialog enter(this);
            if (RunDialog(enter) != QDialog::Accepted) return;
            if (!SendPassword(selection.units, enter.Password(), error)) {
                ShowMessage(OperationErrorMessage(error), MessageIcon::Warning);
                return;
            }
            StartScan();
            ShowMessage(kPasswordSetMessage, MessageIcon::Information);
            return;
        }
        case UnitOperation::IdentStart:
        case UnitOperation::IdentStop:
            if (!Identify(selection.units, operation == UnitOperation::IdentStart, error))
                ShowMessage(OperationErrorMessage(error), MessageIcon::Warning);
            return;
        case UnitOperation::Reboot:
            if (!RebootUnits(selection.units, error)) ShowMessage(OperationErrorMessage(error), MessageIcon::Warning);
            return;
    }
}

void CKsbSystemDialog::Export() {
    CExportListDialog dialog(rows_.ExportLines(), this);
    RunDialog(dialog);
}

// ---- Pick Group -------------------------------------------------------------------------

CPickGroupDialog::CPickGroupDialog(const std::vector<uint8_t>& groups, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Pick Group");
    list_ = new QListWidget;
    for (uint8_t group : groups) {
        auto* item = new QListWidgetItem(QString("Group %1").arg(group), list_);
        item->setData(Qt::UserRole, group);
    }
    edit_ = new QLineEdit;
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

ExportSeparatorChoice CExportListDialog::Choice() const {
    if (comma_->isChecked()) return ExportSeparatorChoice::Comma;
    if (tab_->isChecked()) return ExportSeparatorChoice::Tab;
    if (other_->isChecked()) return ExportSeparatorChoice::Other;
    return ExportSeparatorChoice::Semicolon;
}

ExportFormat CExportListDialog::Format() const {
    ExportFormat format;
    format.separator = ExportSeparator(Choice(), otherEdit_->text().toStdString());
    format.quote = quote_->currentIndex() == 1   ? ExportQuote::Double
                   : quote_->currentIndex() == 2 ? ExportQuote::Single
                                                 : ExportQuote::None;
    return format;
}

std::string CExportListDialog::ProposedName() const { return ProposedExportName(Choice()); }

void CExportListDialog::Save() {
    std::string path;
    if (chooseFile) {
        path = chooseFile(ProposedName());
    } else {
        QFileDialog dialog(this, QString(), QString::fromStdString(ProposedName()));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({QString(kExportFilterText) + " (*.csv *.txt)", QString(kExportFilterAll) + " (*)"});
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
