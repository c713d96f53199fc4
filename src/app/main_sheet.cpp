// The main sheet: connect and disconnect, the page choice, menus, title and closing.
#include "app/main_sheet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "app/command_line.h"
#include "app/connection_page.h"
#include "app/ksb_setup_dialog.h"
#include "app/qt_ui_hooks.h"
#include "app/scan_options_dialog.h"
#include "app/sheet_texts.h"
#include "firmware/flash_update.h"
#include "link/device_info.h"
#include "model/config_file.h"
#include "model/config_file_target.h"
#include "model/device.h"
#include "model/product_table.h"
#include "model/record_bytes.h"
#include "model/setup_diff.h"
#include "pages/dialog_runner.h"
#include "pages/field_binding.h"
#include "pages/logo.h"
#include "pages/property_page_cfg.h"
#include "platform/frame_trace.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"

namespace zbrv::app {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;
using platform::ShowMessage;

// A firmware version word with this bit set comes from the boot loader rather than the
// configurable firmware. ListUsbUnits and ToggleConnection both check it before they try to
// connect.
constexpr uint16_t kBootLoaderBit = 0x8000;
// UpdateMenuStates applies this threshold to a LAN selection only; a USB selection enables Flash
// Update whatever its version. For example, a listed unit reporting 518 leaves the command
// disabled.
constexpr int kFlashUpdateMinFirmware = 519;  // 2.07: Ethernet units that take an update
// The same offset is used on the unit (address + 2 in ReadUsbOptionHead) and in the image
// (GatherFacts reads the kind byte there).
constexpr size_t kOptionKindOffset = 2;       // after the u16 size
// ListUsbUnits shows the byte at this offset of the Ethernet section as the KSB number, and only
// when the time source value is 5 or 6.
constexpr size_t kEthernetKsbGroupOffset = 41;
// ReadUsbOptionHead clamps the size word the unit reports to this value before storing it. A unit
// reporting 1000 leaves 655 in the image.
constexpr uint16_t kOptionCapacity = 655;

// Points into the image where Layout places the section; callers index from it by fixed field
// offsets.
const uint8_t* SectionBytes(const SetupImageBytes& image, SetupSection section) {
    return image.data() + Layout(section).imageOffset;
}

// Which Setup section (or presence-only table entry) stands behind each page-rule section.
struct SectionSource {
    // The page-rule section that is present when the entry below is non-zero.
    UnitSection unitSection;
    // Byte offset of the entry in the Setup offset table, as Layout gives it for a section the
    // program places.
    uint8_t entryOffset;
};
// GatherFacts walks this table to fill UnitFacts::sections. The DCF reader has no SetupSection, so
// its row uses the raw table constant instead of a Layout entry.
const SectionSource kSectionSources[] = {
    {UnitSection::System, Layout(SetupSection::System).entryOffset},
    {UnitSection::Option, Layout(SetupSection::Option).entryOffset},
    {UnitSection::Gpi, Layout(SetupSection::Gpi).entryOffset},
    {UnitSection::Serial, Layout(SetupSection::Serial).entryOffset},
    {UnitSection::Display, Layout(SetupSection::Display).entryOffset},
    {UnitSection::Read, Layout(SetupSection::Read).entryOffset},
    {UnitSection::Hands, Layout(SetupSection::Hands).entryOffset},
    {UnitSection::Keybd, Layout(SetupSection::Keybd).entryOffset},
    {UnitSection::Ethernet, Layout(SetupSection::Ethernet).entryOffset},
    {UnitSection::Realtime, Layout(SetupSection::Realtime).entryOffset},
    {UnitSection::Name, Layout(SetupSection::Name).entryOffset},
    {UnitSection::KsbMaster, Layout(SetupSection::KsbMaster).entryOffset},
    {UnitSection::Gen, Layout(SetupSection::Gen).entryOffset},
    {UnitSection::Dcfr, kSetupEntryDcfReader},
};

// Whether the unit's offset table names a section at `entryOffset`. A LAN unit's record is
// mapped onto the program's own places, so an entry without a place there (the DCF reader's)
// stays 0 in the image whatever the unit reported; the record as the unit sent it tells.
bool UnitHasTableEntry(const Device& device, uint8_t entryOffset) {
    // A non-zero entry in the image settles the question for either link.
    const SetupImageBytes& image = device.Setup();
    if (SetupEntryValue(image, entryOffset) != 0) return true;
    // The raw record is consulted only for a connected LAN unit and only for entries the program
    // gives no section of its own. For every other case, the image value already read is the
    // answer.
    if (!device.IsEthernet() || !device.IsConnected() || kSetupTable[SetupEntryIndex(entryOffset)].section)
        return false;
    // The record exactly as the unit sent it, not the mapped image.
    const std::vector<uint8_t>& raw = device.Info().rawRecord;
    // A record too short to hold the whole offset table names no sections.
    if (raw.size() < kSetupTableEnd) return false;
    // The unit's table holds (size - 1) / 2 entries: its size byte counts itself.
    const std::size_t tableSize = raw[kSetupTableSizeOffset];
    // Example: a size byte of 29 gives 14 entries. A size byte of 0 gives 0 entries, which keeps
    // (size - 1) from wrapping.
    const std::size_t entries = tableSize == 0 ? 0 : (tableSize - 1) / 2;
    // The entry must lie inside the unit's own table and its little-endian word must be non-zero.
    // entryOffset is used directly as a byte offset into the raw record.
    return SetupEntryIndex(entryOffset) < entries && le::Get16(raw.data() + entryOffset) != 0;
}

// "text|pattern|text|pattern||" (patterns joined by ";") as a Qt file dialog filter.
QString QtFileFilter(const std::string& filter) {
    // SkipEmptyParts drops the empty pieces the trailing "||" leaves, so only text/pattern pairs
    // remain.
    const QStringList parts = QString::fromStdString(filter).split('|', Qt::SkipEmptyParts);
    QStringList entries;
    // Walks text/pattern pairs; a lone trailing text without a pattern is dropped. Example:
    // "Firmware|*.bin;*.hex||" becomes "Firmware (*.bin *.hex)".
    for (int i = 0; i + 1 < parts.size(); i += 2)
        entries << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    // Qt separates filter entries with ";;".
    return entries.join(";;");
}

// Builds the name from the System section, skipping its first byte, with room for at most capacity
// - 1 bytes.
std::string UnitName(const SetupImageBytes& image) {
    return UnitNameText(SectionBytes(image, SetupSection::System) + 1, Layout(SetupSection::System).capacity - 1);
}

// The frame trace's settings: whether it runs from the start, and its file.
constexpr const char* kDiagnosticsSection = "Diagnostics";
// The caption of the progress shown while ReadUnitConfiguration reads a unit before a comparison.
constexpr const char* kReadingConfigurationCaption = "Reading the unit's configuration...";
constexpr const char* kFrameTraceKey = "FrameTrace";
constexpr const char* kFrameTraceFileKey = "FrameTraceFile";

// The proposed trace file when the settings hold none; both the start from settings and the Frame
// Trace dialog use it.
std::string DefaultTraceFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The folder is created first so that opening the trace file does not fail on a missing
    // directory.
    QDir().mkpath(folder);
    return (folder + "/frame-trace.txt").toStdString();
}

// A control's label as a caption's prefix ("Color:" -> "Color").
std::string LabelText(std::string_view label) {
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.remove_suffix(1);
    // Only trailing colons and spaces are cut; leading and inner characters stay.
    return std::string(label);
}

// What the lists of the sheet's pages call `value` of the field at `path`: the caption of
// the whole value, or "Label: caption" for each listed bit group in which it differs from
// `other`; empty when no page lists it.
std::string ListCaptions(const CPropertySheetCfg& sheet, const std::string& path, uint32_t value, uint32_t other) {
    // A path FindField does not know gets no captions.
    const std::optional<FieldRef> field = FindField(path);
    if (!field) return {};
    std::vector<std::string> captions;
    std::vector<std::pair<uint8_t, uint8_t>> groupsDone;
    // Starts at 1 because page 0 is the Connection page, which the constructor adds first and
    // which binds no fields.
    for (int i = 1; i < sheet.PageCount(); ++i) {
        // Pages of other classes carry no bindings to search.
        const auto* page = qobject_cast<const CPropertyPageCfg*>(sheet.PageAt(i));
        if (!page) continue;
        for (const FieldBinding& binding : page->Bindings()) {
            // Only combo boxes and radio groups carry code lists that can name a value.
            if (binding.kind != ControlKind::Combo && binding.kind != ControlKind::Radio) continue;
            const std::optional<FieldRef> bound = page->Field(binding.field);
            // A binding matches when its field resolves to the same path, or when its field text
            // equals the pattern the path was found by.
            if (!(bound && bound->path == path) && field->pattern != binding.field) continue;
            const bool whole = IsWholeField(binding.bits);
            // A whole-field binding compares all 32 bits; a bit-group binding compares only its
            // mask.
            const uint32_t mask = whole ? 0xFFFFFFFFu : binding.bits.Mask();
            const std::pair<uint8_t, uint8_t> group{binding.bits.first, binding.bits.count};
            // A group is skipped when both sides agree in its bits, or when another binding
            // already captioned the same first/count group. Example: mask 0x30 with value 0x10 and
            // other 0x30 differ, so that group is captioned.
            if (((value ^ other) & mask) == 0 ||
                std::find(groupsDone.begin(), groupsDone.end(), group) != groupsDone.end())
                continue;
            // `built` is declared outside the branch so it lives as long as `table` is used in
            // this iteration.
            CodeList built;
            CodeTable table = binding.list;
            // The list source is chosen in order: a builder that runs on the page, then a
            // provider, then the binding's fixed list.
            if (binding.listBuilder) {
                built = binding.listBuilder(*page);
                table = built.Table();
            } else if (binding.listProvider) {
                table = binding.listProvider(*page);
            }
            // A bit-group code is shifted down to start at bit 0. Example: value 0x10 with bits
            // starting at 4 gives code 1.
            const uint32_t code = whole ? value : (value & mask) >> binding.bits.first;
            const int at = FindCode(table, static_cast<int>(code));
            // A code missing from the list adds nothing and leaves the group unmarked, so a later
            // binding of the same bits may still caption it.
            if (at < 0) continue;
            groupsDone.push_back(group);
            const std::string caption = table[static_cast<size_t>(at)].caption;
            // A whole value is shown by its caption alone; a bit group is prefixed with its
            // control's label.
            captions.push_back(whole ? caption : LabelText(binding.label) + ": " + caption);
        }
    }
    std::string text;
    // Captions are joined with "; " and no leading separator.
    for (const std::string& caption : captions) text += (text.empty() ? "" : "; ") + caption;
    return text;
}

// One line per difference: "FIELD: A-value -> B-value", each number with what the pages'
// lists call it ("4 (Ethernet: NTP)"), "(absent)" where a side's section is too short for
// the field, "SECTION: only in NAME" for a section only one side has.
std::vector<std::string> DifferenceLines(const CPropertySheetCfg& sheet,
                                         const std::vector<SetupDifference>& differences, const std::string& nameA,
                                         const std::string& nameB) {
    // Only plain decimal text of 1 to 10 digits counts as a number, which keeps std::stoull from
    // throwing. Anything else gets no captions.
    const auto number = [](const std::optional<std::string>& text) -> std::optional<uint32_t> {
        if (!text || text->empty() || text->size() > 10 ||
            !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        // The cast keeps the low 32 bits of the parsed value.
        return static_cast<uint32_t>(std::stoull(*text));
    };
    const auto shown = [&](const SetupDifference& d, const std::optional<std::string>& side,
                           const std::optional<std::string>& otherSide) {
        if (!side) return std::string("(absent)");
        const std::optional<uint32_t> value = number(side), other = number(otherSide);
        // When the other side is absent or not a number, ~value stands in for it, so every bit
        // differs and every listed group is captioned. Example: value 4 is compared against
        // 0xFFFFFFFB.
        const std::string captions = value ? ListCaptions(sheet, d.field, *value, other.value_or(~*value)) : "";
        // The raw text is shown unchanged when no list names it.
        return captions.empty() ? *side : *side + " (" + captions + ")";
    };
    std::vector<std::string> lines;
    for (const SetupDifference& d : differences) {
        // A section-only difference names A when side a holds the section, otherwise B.
        if (d.IsSection())
            lines.push_back(d.section + ": only in " + (d.a ? nameA : nameB));
        else
            lines.push_back(d.field + ": " + shown(d, d.a, d.b) + " -> " + shown(d, d.b, d.a));
    }
    return lines;
}

// The differences as a list to read and copy.
class CCompareDialog final : public QDialog {
public:
    // Shows the lines read-only and unwrapped so each difference stays on one line.
    CCompareDialog(const std::string& nameA, const std::string& nameB, const std::vector<std::string>& lines,
                   QWidget* parent)
        : QDialog(parent) {
        setWindowTitle("Compare with File");
        auto* heading = new QLabel(QString::fromStdString("A: " + nameA + "\nB: " + nameB), this);
        auto* list = new QPlainTextEdit(this);
        // The name lets the text box be found among the dialog's children.
        list->setObjectName("differences");
        list->setReadOnly(true);
        list->setLineWrapMode(QPlainTextEdit::NoWrap);
        QStringList texts;
        for (const std::string& line : lines) texts << QString::fromStdString(line);
        // An empty list still shows a sentence rather than a blank box.
        list->setPlainText(lines.empty() ? QString("No differences.") : texts.join('\n'));
        auto* copy = new QPushButton("&Copy", this);
        // Copies the whole text as shown, the "No differences." sentence included.
        connect(copy, &QPushButton::clicked, this, [list] { QApplication::clipboard()->setText(list->toPlainText()); });
        auto* close = new QPushButton("Close", this);
        close->setDefault(true);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(copy);
        buttons->addWidget(close);
        auto* column = new QVBoxLayout(this);
        column->addWidget(heading);
        column->addWidget(list, 1);
        column->addLayout(buttons);
        // Starting size only; the list takes all spare height through its stretch factor of 1.
        resize(560, 420);
    }
};

}  // namespace

// The Connection page must exist before BuildMenus, because UpdateMenuStates returns early while
// m_Connection is null.
CMainSheet::CMainSheet(QWidget* parent) : CPropertySheetCfg(parent) {
    setWindowTitle(kApplicationTitle);
    // The destructor deletes this page itself, after its threads have ended.
    m_Connection = new CConnection;
    // Lets the Connection page list USB units through a temporary probe device, without touching
    // the sheet's own device.
    m_Connection->listUsbUnits = [this] { return ListUsbUnits(); };
    // The page reads the recover choice at the moment it asks, so a later Scan Options change is
    // seen.
    m_Connection->recoverRequested = [this] { return m_Recover; };
    AddPage(m_Connection, "Connection");
    // The page's Configure button follows the same path as the Edit menu's Configure/Disconnect.
    connect(m_Connection, &CConnection::ConnectRequested, this, [this] { ToggleConnection(); });
    // A replaceable hook. ToggleConnection and UpdateMenuStates check it for null, and a null hook
    // disables Flash Update.
    flashUpdate = [](CMainSheet& sheet) { sheet.RunFlashUpdateOfSelection(); };
    // Called once by OnKsbSetup; the window is parented to the sheet and then reused.
    createKsbSetup = [](CMainSheet& sheet) -> QWidget* {
        auto* window = new CKsbSystemDialog(&sheet);
        // The listed hosts that answered are merged into its scans as well: a broadcast
        // does not reach units in other subnets.
        std::vector<DeviceInfo> listed;
        // Only units found by host name are passed on as seeds.
        for (const DeviceInfo& unit : sheet.Connection().Scanner().CopyUnits())
            if (!unit.hostText.empty()) listed.push_back(unit);
        window->SetSeeds(listed);
        window->Refresh();
        return window;
    };
    // Menu states follow the selection and each completed scan, so Configure and Flash Update
    // match what is selected.
    connect(m_Connection->UnitList(), &QTreeWidget::itemSelectionChanged, this, [this] { UpdateMenuStates(); });
    connect(m_Connection, &CConnection::ListFilled, this, [this] { UpdateMenuStates(); });
    // BuildMenus ends with UpdateMenuStates, so the menus start with correct states.
    BuildMenus();

    const QIcon icon(ProgramLogo());
    setWindowIcon(icon);
    // Enter (the sheet's OK) does nothing; F1 and context help do nothing either. Escape is
    // no shortcut (keyPressEvent): a shortcut would fire before an open drop-down list
    // could close itself.
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 rescans only while the Connection page is active (OnRefreshKey).
    connect(refreshKey, &QShortcut::activated, this, &CMainSheet::OnRefreshKey);
}

CMainSheet::~CMainSheet() {
    // Set first so that a close event arriving during teardown is accepted without asking.
    m_Closing = true;
    // The Connection page's threads use this sheet; they end before it does. A worker may
    // wait for a message box, so the queue keeps being served while they end.
    m_Connection->RequestStop();
    // Waits for the scan threads to finish before the page they use is deleted.
    m_Connection->WaitForScanEnd();
    delete m_Connection;
    // Nulled so that UpdateMenuStates, if it runs later, returns early instead of using a deleted
    // page.
    m_Connection = nullptr;
}

void CMainSheet::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    // New and Close get no handler, and UpdateMenuStates keeps both disabled.
    AddCommand(file, "New", "&New...\tCtrl-N", QKeySequence("Ctrl+N"), nullptr);
    AddCommand(file, "Open", "&Open...\tCtrl+O", QKeySequence("Ctrl+O"), [](CMainSheet* s) { s->OpenConfiguration(); });
    AddCommand(file, "Close", "&Close", {}, nullptr);
    AddCommand(file, "Save", "&Save\tCtrl+S", QKeySequence("Ctrl+S"), [](CMainSheet* s) { s->SaveConfiguration(); });
    AddCommand(file, "SaveAs", "Save &As...", {}, [](CMainSheet* s) { s->SaveConfigurationAs(); });
    AddCommand(file, "Compare", "Compare with &File...", {}, [](CMainSheet* s) { s->CompareWithFile(); });
    file->addSeparator();
    AddCommand(file, "FlashUpdate", "Flash &Update...", {}, [](CMainSheet* s) { s->OnFlashUpdate(); });
    file->addSeparator();
    AddCommand(file, "Exit", "E&xit\tCtrl+E", QKeySequence("Ctrl+E"), [](CMainSheet* s) { s->OnExit(); });
    QMenu* edit = menuBar()->addMenu("&Edit");
    // Configure and Disconnect share ToggleConnection, which acts on the current link state.
    // UpdateMenuStates enables only one of them at a time.
    AddCommand(edit, "Configure", "&Configure...\tCtrl-C", QKeySequence("Ctrl+C"),
               [](CMainSheet* s) { s->ToggleConnection(); });
    AddCommand(edit, "Disconnect", "&Disconnect\tCtrl-D", QKeySequence("Ctrl+D"),
               [](CMainSheet* s) { s->ToggleConnection(); });
    edit->addSeparator();
    AddCommand(edit, "ScanOptions", "Scan O&ptions... \tCtrl-P", QKeySequence("Ctrl+P"),
               [](CMainSheet* s) { s->ShowScanOptions(); });
    QMenu* tools = menuBar()->addMenu("&Tools");
    AddCommand(tools, "KsbSetup", "KSB Setup...", {}, [](CMainSheet* s) { s->OnKsbSetup(); });
    // Qt toggles a checkable action before emitting triggered, so the handler reads the state the
    // user just chose.
    AddCommand(tools, "FrameTrace", "Frame &Trace...", {}, [](CMainSheet* s) {
        s->SetFrameTraceOn(s->Action("FrameTrace")->isChecked());
    })->setCheckable(true);
    QMenu* help = menuBar()->addMenu("&Help");
    AddCommand(help, "About", "&About...", {}, [](CMainSheet* s) { s->ShowAbout(); });
    // Menu states are refreshed each time a menu opens, not only on events the sheet hears about.
    for (QMenu* menu : {file, edit, tools, help})
        connect(menu, &QMenu::aboutToShow, this, &CMainSheet::UpdateMenuStates);
    // The button that offers the menus a narrow window cannot show comes without a name.
    for (QToolButton* more : menuBar()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (more->accessibleName().isEmpty() && more->text().isEmpty()) more->setAccessibleName("More Menus");
    UpdateMenuStates();
}

QAction* CMainSheet::AddCommand(QMenu* menu, const char* command, const char* text, const QKeySequence& key,
                                void (*handler)(CMainSheet*)) {
    // The text after the tab is what the menu shows as the key; the shortcut does the work.
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(command);
    if (!key.isEmpty()) {
        // The key sequence does the work; the text after the tab only displays it.
        action->setShortcut(key);
        // WindowShortcut makes the key work anywhere in the sheet window, not only while the menu
        // has focus.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // A null handler leaves the action unconnected, so triggering it does nothing.
    if (handler) connect(action, &QAction::triggered, this, [this, handler] { handler(this); });
    // Registered by command name, so Action and UpdateMenuStates can find it. A repeated name
    // replaces the earlier entry.
    m_Actions[command] = action;
    return action;
}

QAction* CMainSheet::Action(std::string_view command) const {
    const auto it = m_Actions.find(command);
    // Returns null for an unknown command; every caller checks for that.
    return it == m_Actions.end() ? nullptr : it->second;
}

void CMainSheet::UpdateMenuStates() {
    // Nothing to update before the menus exist or after the destructor has dropped the Connection
    // page.
    if (m_Actions.empty() || !m_Connection) return;
    const bool connected = UnitConnected();
    // Saving and comparing need something to save: a connected unit or a file opened alone.
    const bool editable = connected || IsOffline();
    const bool selection = m_Connection->HasSelection();
    bool flashable = false;
    // Flash Update is offered only without a connection. Any USB selection qualifies, but a LAN
    // unit must report at least kFlashUpdateMinFirmware.
    if (!connected && flashUpdate) {
        DeviceInfo unit;
        flashable = m_Connection->SelectedUsbNumber() > 0 ||
                    (m_Connection->GetSelectedUnit(unit) && unit.FirmwareVersion() >= kFlashUpdateMinFirmware);
    }
    const std::pair<const char*, bool> states[] = {
        {"New", false},
        {"Open", true},
        {"Close", false},
        {"Save", editable},
        {"SaveAs", editable},
        {"Compare", editable},
        {"FlashUpdate", flashable},
        {"Exit", true},
        {"Configure", !connected && selection},
        {"Disconnect", connected},
        {"ScanOptions", true},
        {"KsbSetup", true},
        {"FrameTrace", true},
        {"About", true},
    };
    // Commands missing from the map are skipped.
    for (const auto& [command, enabled] : states)
        if (QAction* action = Action(command)) action->setEnabled(enabled);
    // The check mark shows whether a trace is actually running, so a trace that failed to start is
    // shown unchecked again.
    if (QAction* trace = Action("FrameTrace")) trace->setChecked(platform::FrameTraceOn());
}

namespace {

// Runs its task once, on the first paint of the watched window or when its timer runs out.
class FirstPaintStart final : public QObject {
public:
    // Parented to the window, so it is deleted with the window if the task never ran.
    FirstPaintStart(QWidget* window, std::function<void()> task) : QObject(window), task_(std::move(task)) {
        window->installEventFilter(this);
        // If no paint arrives within 500 ms, the timer starts the task anyway.
        QTimer::singleShot(500, this, [this] { Run(); });
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // Queued, so that the paint in hand is done first.
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(
                this, [this] { Run(); }, Qt::QueuedConnection);
        // Returning false lets the paint proceed normally.
        return false;
    }

private:
    void Run() {
        // Whichever of the timer or a paint fires first runs the task; later calls find task_
        // empty and return.
        if (!task_) return;
        // Moved to a local so the task can run after the object has scheduled its own deletion.
        std::function<void()> task = std::move(task_);
        task_ = nullptr;
        // Removing the filter stops later paints from queuing more calls.
        if (QObject* window = parent()) window->removeEventFilter(this);
        // deleteLater deletes the object only on a later pass of the event loop, so the task below
        // still runs.
        deleteLater();
        task();
    }
    std::function<void()> task_;
};

}  // namespace

void CMainSheet::StartWhenPainted() {
    // Deletes itself once the task has run.
    new FirstPaintStart(this, [this] { Start(); });
}

// A flash update file is not opened. It is kept as the proposal for the Flash Update file dialog.
// Any other non-empty name is opened as a configuration file edited alone, and an empty name does
// nothing more.
void CMainSheet::StartWhenPainted(const std::string& file) {
    new FirstPaintStart(this, [this, file] {
        Start();
        if (IsFlashUpdateFileName(file))
            m_ProposedFlashFile = file;
        else if (!file.empty())
            (void)OpenOfflineFile(file);
    });
}

// Leaves only the Connection page, marks the sheet unmodified and enumerates USB ports. It then
// enables Configure, restarts the trace if the settings ask for it, and starts a scan.
void CMainSheet::Start() {
    BuildPages(false, false);
    SetModified(false);
    GetDevice().Port().Enumerate();
    UpdateTitle();
    ConfigureButton()->setEnabled(true);
    StartFrameTraceFromSettings();
    m_Connection->Refresh();
}

bool CMainSheet::UnitConnected() const { return GetDevice().IsConnected(); }

// ---- page set ---------------------------------------------------------------------------

void CMainSheet::ReadUsbOptionHead() {
    // Fills in only the Option section's size word and kind byte from a USB unit, so GatherFacts
    // can choose pages before the section itself is read.
    Device& device = GetDevice();
    SetupImageBytes& image = device.Setup();
    const uint16_t address = SectionAddress(image, SetupSection::Option);
    // LAN units are skipped, and so are units whose offset table has no Option section.
    if (device.IsEthernet() || address == 0) return;
    uint16_t size = 0;
    uint8_t kind = 0;
    uint8_t* option = image.data() + Layout(SetupSection::Option).imageOffset;
    // Both reads must succeed; otherwise the image is left as it was.
    if (device.GetWord(address, size) && device.GetByte(static_cast<uint16_t>(address + kOptionKindOffset), kind)) {
        le::Put16(option, std::min(size, kOptionCapacity));
        option[kOptionKindOffset] = kind;
    }
}

UnitFacts CMainSheet::GatherFacts() {
    Device& device = GetDevice();
    const SetupImageBytes& image = device.Setup();
    UnitFacts facts;
    // The section set for page planning comes from the offset table, including the raw record for
    // LAN units (UnitHasTableEntry).
    for (const SectionSource& source : kSectionSources)
        if (UnitHasTableEntry(device, source.entryOffset)) facts.sections.insert(source.unitSection);
    const uint8_t* head = SectionBytes(image, SetupSection::Head);
    facts.firmware = le::Get16(head + kHeadVersionOffset);
    facts.functionMask = le::Get32(head + kHeadFunctionMaskOffset);
    facts.source = SectionBytes(image, SetupSection::System)[kSystemTimeSourceOffset];
    facts.optionKind = SectionBytes(image, SetupSection::Option)[kOptionKindOffset];
    // These two facts come from the Status offset table, not the Setup one.
    facts.statusHasOption = SectionAddress(m_Status.Bytes(), StatusSection::Option) != 0;
    facts.statusHasHands = SectionAddress(m_Status.Bytes(), StatusSection::Hands) != 0;
    // The extra question to the device is asked only when a keyboard section exists.
    if (facts.Has(UnitSection::Keybd)) facts.fullKeyboard = device.HasFullKeyboardSection();
    const int product = device.ProductCode();
    // A negative (unknown) product code is passed on as 0.
    facts.product = product < 0 ? 0 : product;
    return facts;
}

// With keepActive, the pages up to the active one stay; RemovePagesAfter(keep) removes only later
// pages. Example: with page 3 active, pages 0 to 3 remain and only pages from 4 on are planned
// again.
bool CMainSheet::BuildPages(bool show, bool keepActive) {
    const int keep = keepActive ? std::max(ActiveIndex(), 0) : 0;
    const int countBefore = PageCount();
    BeginPageUpdate();
    // When hiding pages, the Connection page is selected first so the active page is not among
    // those removed.
    if (!show) SetActivePage(0);
    // Reset only on a full rebuild; a rebuild that keeps pages leaves the button and the lock as
    // they are.
    if (!keepActive) {
        ConfigureButton()->setText("&Configure");
        m_Connection->SetLocked(false);
    }
    RemovePagesAfter(keep);
    if (show) {
        ReadUsbOptionHead();
        const UnitFacts facts = GatherFacts();
        // Only a connected unit locks the page's selection and turns the button into Disconnect; a
        // file opened alone does neither.
        if (!keepActive && UnitConnected()) {
            ConfigureButton()->setText("&Disconnect");
            m_Connection->SetLocked(true);
        }
        // The settings decide which optional pages appear.
        const PageSwitches switches = PageSwitches::FromSettings(platform::CurrentSettings());
        // Pages of classes this build lacks are skipped, and so is a page already present.
        for (const PlannedPage& page : PlanPages(facts, switches, keep))
            AddConfigPage(page.page, page.displayIndex, page.caption);
    }
    // The kept page is activated again only when pages were added.
    if (PageCount() > countBefore) SetActivePage(keep);
    // Reloading needs a unit, so a file opened alone leaves the button disabled.
    ReloadButton()->setEnabled(UnitConnected());
    EndPageUpdate();
    UpdateMenuStates();
    // Every path through this method returns true.
    return true;
}

// ---- connect and disconnect ---------------------------------------------------------------

// The unit's link goes with the connection: nothing the sheet does later (a file edited
// alone, a page left open) can reach the unit by it.
void CMainSheet::CloseLink() {
    // Ends the protocol session first, then detaches the device, closes the Status reader and
    // finally the port.
    GetDevice().Disconnect();
    GetDevice().Detach();
    m_Status.Close();
    GetDevice().Port().CloseIfOpen();
}

void CMainSheet::ToggleConnection() {
    Device& device = GetDevice();
    // With no link and nothing selected, there is nothing to connect to.
    if (!UnitConnected() && !m_Connection->HasSelection()) {
        ShowMessage("Please select a device.", MessageIcon::Warning);
        return;
    }
    if (UnitConnected()) {
        // A cancel in the save question leaves the unit connected.
        if (AskSaveChanges()) {
            Disconnect();
            m_Connection->Refresh();
            UpdateTitle();
        }
        return;
    }
    // Connecting ends the editing of a file alone.
    if (!CloseOfflineFile()) return;
    const bool ethernet = m_Connection->IsLanSelection();
    if (ethernet) {
        DeviceInfo unit;
        if (!m_Connection->GetSelectedUnit(unit)) {
            ShowMessage("Don't know the device.", MessageIcon::Warning);
            return;
        }
        // A LAN unit is attached from the page's list entry before the connect.
        device.AttachEthernet(unit);
    }
    {
        platform::WaitCursor wait;
        bool go = true;
        if (ethernet) {
            m_Status.Clear();
            // The Connection page's password code is set globally before Connect talks to the
            // unit.
            SetGlobalPasswordCode(m_Connection->PasswordCode());
        } else {
            const int usbNumber = m_Connection->SelectedUsbNumber();
            // The page numbers USB units from 1 and uses 0 for no USB selection; AttachHid takes
            // the index one lower.
            if (usbNumber < 1) {
                ShowMessage("Please select the device", MessageIcon::Warning);
                return;
            }
            device.Port().Enumerate();
            if (!device.AttachHid(usbNumber - 1)) {
                ShowMessage("Can't open USB connection", MessageIcon::Warning);
                return;
            }
            uint16_t version = 0;
            // A unit in the boot loader is not connected. Its link is closed before the optional
            // flash update, which attaches the unit itself.
            if (device.GetFirmwareVersion(version) && (version & kBootLoaderBit)) {
                const MessageResult answer = ShowMessage("Not configurable.\nClick Ok to start a flash update.",
                                                         MessageIcon::Information, MessageButtons::OkCancel);
                CloseLink();
                if (answer == MessageResult::Ok && flashUpdate) flashUpdate(*this);
                return;
            }
        }
        // m_Recover is the choice from Scan Options; a failed connect closes the link and rescans.
        if (!device.Connect(m_Recover)) {
            CloseLink();
            m_Connection->Refresh();
            go = false;
        }
        if (go) {
            // Over USB opening reads the Status offset table; Ethernet fetches the whole record.
            const bool statusRead = m_Status.Open(device) && (!ethernet || m_Status.ReadWholeStatus());
            // Only a USB unit stops here. A LAN unit whose Status read fails still gets its pages.
            if (!statusRead && !ethernet) {
                // The link stays open without pages until the operator disconnects.
                m_Connection->Refresh();
                go = false;
            }
        }
        if (go) {
            uint16_t version = 0;
            // The version is checked again on the connected link before any page is built.
            if (!device.GetFirmwareVersion(version)) {
                ShowMessage("Can't get firmware version from unit", MessageIcon::Warning);
                CloseLink();
            } else if (version & kBootLoaderBit) {
                ShowMessage("Can't connect to device:\nBoot loader is running", MessageIcon::Warning);
                CloseLink();
            } else if (!BuildPages(true, false)) {
                CloseLink();
            }
        }
        if (go && UnitConnected()) {
            const int product = device.ProductCode();
            // A product code outside the product table is treated as an unknown device, and the
            // unit is disconnected again.
            if (product < 0 || product >= static_cast<int>(kProductCount)) {
                ShowMessage(UnknownDeviceMessage(), MessageIcon::Warning);
                Disconnect();
            }
        }
        // Runs on every outcome that reaches this point, so the title matches the link state.
        UpdateTitle();
    }
    UpdateMenuStates();
}

void CMainSheet::Disconnect() {
    // Does nothing when no unit is connected.
    if (!UnitConnected()) return;
    // The recover choice applies to one connection only; the next connect is a normal one.
    m_Recover = false;
    CloseLink();
    // Leaves only the Connection page and resets the Configure button and the page lock.
    BuildPages(false, false);
    UpdateMenuStates();
}

// Returns true when the caller may go on and false on Cancel. A Yes that fails to save also
// returns false.
bool CMainSheet::AskSaveChanges() {
    if (IsOffline()) {
        if (!IsModified()) return true;
        // A file edited alone is asked about whenever it is modified, since it always has a path.
        switch (ShowMessage(SaveChangesQuestion(m_FilePath), MessageIcon::Warning, MessageButtons::YesNoCancel)) {
            case MessageResult::Yes:
                return SaveConfiguration();
            case MessageResult::No:
                SetModified(false);
                return true;
            default:
                return false;
        }
    }
    // With no unit and no file there is nothing to save; the remembered path is dropped.
    if (!UnitConnected()) {
        m_FilePath.clear();
        return true;
    }
    // A connected unit's changes are asked about only when there is a file to save them to.
    if (IsModified() && !m_FilePath.empty()) {
        switch (ShowMessage(SaveChangesQuestion(m_FilePath), MessageIcon::Warning, MessageButtons::YesNoCancel)) {
            case MessageResult::Yes:
                return SaveConfiguration();
            case MessageResult::No:
                m_FilePath.clear();
                SetModified(false);
                return true;
            default:
                return false;
        }
    }
    // Changes with no file behind them pass without a question; an unmodified sheet forgets its
    // file.
    if (!IsModified()) m_FilePath.clear();
    return true;
}

void CMainSheet::UpdateTitle() {
    // A file edited alone is titled by its file name.
    if (IsOffline()) {
        SetFileTitle(m_FilePath);
        return;
    }
    if (!UnitConnected()) {
        m_TitleName.clear();
        setWindowTitle(kApplicationTitle);
        return;
    }
    // Connected: the title holds the product name and the name from the unit's System section.
    const std::string name = UnitName(GetDevice().Setup());
    m_TitleName = app::TitleName(name);
    setWindowTitle(QString::fromStdString(ConnectedTitle(ProductName(GetDevice().ProductCode(), false), name)));
}

std::vector<std::string> CMainSheet::ListUsbUnits() {
    std::vector<std::string> lines;
    // A separate probe device, so listing never disturbs the sheet's own link.
    Device probe;
    const int count = probe.Port().Enumerate();
    for (int index = 0; index < count; ++index) {
        std::string product;
        // A missing or empty product string is replaced by a numbered placeholder.
        if (!probe.Port().GetProductString(index, product, 256) || product.empty()) product = UnnamedUsbUnitText(index);
        // A unit that cannot be opened is reported and left out of the list.
        if (!probe.AttachHid(index)) {
            ShowMessage("Can't open USB connection", MessageIcon::Warning);
            continue;
        }
        uint16_t version = 0;
        // A unit that does not answer with a version is left out without a message.
        if (!probe.GetFirmwareVersion(version)) {
            probe.Port().CloseIfOpen();
            continue;
        }
        std::string line = product;
        // A unit in the boot loader, or one that fails to connect, is listed by its product string
        // alone.
        if (!(version & kBootLoaderBit) && probe.Connect(false)) {
            const SetupImageBytes& image = probe.Setup();
            const int source = SectionBytes(image, SetupSection::System)[kSystemTimeSourceOffset];
            int ksbNumber = 0;
            // Only for time source 5 or 6 is the Ethernet section read, to show its KSB number.
            if ((source == 5 || source == 6) && probe.ReadSection(SetupSection::Ethernet, false))
                ksbNumber = SectionBytes(image, SetupSection::Ethernet)[kEthernetKsbGroupOffset];
            line = UsbUnitLine(product, UsbSourceText(source, probe.ProductCode(), ksbNumber), UnitName(image));
            probe.Disconnect();
        }
        // The port is closed after each unit, so the next index can be attached.
        probe.Port().CloseIfOpen();
        lines.push_back(line);
    }
    return lines;
}

// ---- menu commands ----------------------------------------------------------------------

std::string CMainSheet::ChooseFile(bool save, const std::string& proposed) {
    // The chooseFile hook, when set, replaces both dialogs.
    if (chooseFile) return chooseFile(save, proposed);
    const QString filter = "ZB/RV config files (*.tci);;All files (*)";
    QString path;
    if (save) {
        QFileDialog dialog(this, QString(), QString::fromStdString(proposed), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without a suffix gets ".tci".
        dialog.setDefaultSuffix("tci");
        if (RunDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().front();
    } else {
        QFileDialog dialog(this, QString(), QString(), filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (RunDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().front();
    }
    // Cancel gives an empty string, which callers take as "do nothing".
    return path.toStdString();
}

void CMainSheet::SetFileTitle(const std::string& path) {
    // completeBaseName drops only the last suffix, so "plant.a.tci" gives "plant.a".
    m_TitleName = QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
    setWindowTitle(QString::fromStdString(
        ConfigurationWindowTitle(m_TitleName, ProductName(GetDevice().ProductCode(), false), kApplicationTitle)));
}

bool CMainSheet::OpenConfiguration() {
    // Without a unit, Open edits a file alone rather than loading it into a unit.
    if (!UnitConnected()) return OpenOffline();
    if (!AskSaveChanges()) return false;
    const std::string path = ChooseFile(false, {});
    if (path.empty()) return false;
    // Only a load that went through makes the file the sheet's file; otherwise a later
    // "save changes?" would offer to overwrite it with this unit's configuration.
    bool writeStarted = false;
    // writeStarted reports whether any part of the file was written to the unit, even when the
    // load failed later.
    const bool loaded = LoadConfiguration(GetDevice(), path, nullptr, &writeStarted);
    if (loaded) {
        m_FilePath = path;
        SetModified(false);
        // Rebuilds while keeping the current page, since the loaded values may change which pages
        // apply.
        BuildPages(true, true);
        SetFileTitle(path);
    }
    // The page in view shows what the unit holds now, not what it held before the load
    // (nor, after a load that stopped part way, the file's values the unit did not take).
    if (writeStarted) ReloadActivePage();
    return loaded;
}

bool CMainSheet::WriteToFile() {
    // A failed write forgets the path, so the next Save asks for a file name.
    if (!WriteConfiguration(GetDevice(), m_FilePath)) {
        m_FilePath.clear();
        return false;
    }
    SetFileTitle(m_FilePath);
    SetModified(false);
    return true;
}

bool CMainSheet::SaveConfiguration() {
    if (IsOffline()) return SaveOffline(m_FilePath);
    if (!UnitConnected()) return false;
    // A unit with no file yet goes through Save As.
    return m_FilePath.empty() ? SaveConfigurationAs() : WriteToFile();
}

bool CMainSheet::SaveConfigurationAs() {
    if (!UnitConnected() && !IsOffline()) return false;
    // The proposed name is derived from the current title name.
    const std::string path = ChooseFile(true, FileTitleFromName(m_TitleName));
    if (path.empty()) return false;
    // A file edited alone is saved under the new path by its ConfigFileTarget, which sets
    // m_FilePath itself.
    if (IsOffline()) return SaveOffline(path);
    m_FilePath = path;
    return WriteToFile();
}

// ---- a configuration file edited alone ---------------------------------------------------

bool CMainSheet::OpenOffline() {
    if (!AskSaveChanges()) return false;
    const std::string path = ChooseFile(false, {});
    return !path.empty() && OpenOfflineFile(path);
}

bool CMainSheet::OpenOfflineFile(const std::string& path) {
    // The new file is opened before anything is torn down, so a failure leaves the sheet as it
    // was.
    auto file = std::make_unique<ConfigFileTarget>();
    if (!file->Open(path)) {
        ShowMessage(file->Error(), MessageIcon::Warning);
        return false;
    }
    m_OfflineFile = std::move(file);
    // The pages read nothing without a unit: they show and edit this image alone, on a
    // device that has no link to any unit.
    CloseLink();
    // The pages work on this copy of the file's image; SaveOffline hands it back to the file.
    GetDevice().Setup() = m_OfflineFile->Image();
    // Cleared so that no Status sections count for this image.
    m_Status.Clear();
    m_FilePath = path;
    BuildPages(true, false);
    SetModified(false);
    UpdateTitle();
    UpdateMenuStates();
    return true;
}

bool CMainSheet::SaveOffline(const std::string& path) {
    // Reached only when IsOffline() holds, which the callers check first.
    ConfigFileTarget& file = *m_OfflineFile;
    // The edited image goes back to the file first. The same path saves in place and any other
    // path saves as a new file.
    if (!file.TakeImage(GetDevice().Setup()) || !(path == file.Path() ? file.Save() : file.SaveAs(path))) {
        ShowMessage(file.Error(), MessageIcon::Warning);
        return false;
    }
    // The image is taken back from the file after saving, so the pages continue with what was
    // written.
    GetDevice().Setup() = file.Image();
    m_FilePath = file.Path();
    SetModified(false);
    UpdateTitle();
    return true;
}

// Returns false only when the user cancels the save question or the save fails.
bool CMainSheet::CloseOfflineFile() {
    if (!IsOffline()) return true;
    if (!AskSaveChanges()) return false;
    m_OfflineFile.reset();
    m_FilePath.clear();
    // The empty image leaves nothing for the pages to show once only the Connection page remains.
    GetDevice().Setup() = SetupImageBytes{};
    SetModified(false);
    BuildPages(false, false);
    UpdateTitle();
    UpdateMenuStates();
    return true;
}

// The lines are also returned to the caller; an empty vector means nothing was compared or no
// difference was found.
std::vector<std::string> CMainSheet::CompareWithFile() {
    if (!UnitConnected() && !IsOffline()) return {};
    const std::string path = ChooseFile(false, {});
    if (path.empty()) return {};
    ConfigFileTarget other;
    if (!other.Open(path)) {
        ShowMessage(other.Error(), MessageIcon::Warning);
        return {};
    }
    // A connected unit is read again first, so the comparison uses current values. A failed read
    // shows no dialog.
    if (UnitConnected() && !ReadUnitConfiguration()) return {};
    const SetupImageBytes& mine = GetDevice().Setup();
    const std::string nameA =
        IsOffline() ? QFileInfo(QString::fromStdString(m_FilePath)).fileName().toStdString() : UnitSideName();
    const std::string nameB = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    const std::vector<std::string> lines = DifferenceLines(
        *this, CompareSetups(mine, PresentSections(mine), other.Image(), PresentSections(other.Image())), nameA, nameB);
    CCompareDialog dialog(nameA, nameB, lines, this);
    RunDialog(dialog);
    return lines;
}

// What the unit holds now, not what the pages read earlier: every section a USB unit has,
// or a LAN unit's whole record, with progress.
bool CMainSheet::ReadUnitConfiguration() {
    Device& device = GetDevice();
    std::vector<SetupSection> sections;
    if (device.IsEthernet()) {
        // Over LAN, one section read is enough to fetch the whole record.
        sections.push_back(SetupSection::Head);  // any read brings the whole record
    } else {
        for (size_t s = 0; s < kSetupSectionCount; ++s) {
            const auto section = static_cast<SetupSection>(s);
            // USB reads every readable section that has an address in the unit's table.
            if (Device::IsReadableSection(section) && SectionAddress(device.Setup(), section) != 0)
                sections.push_back(section);
        }
    }
    platform::UiHooks& ui = platform::CurrentUi();
    const platform::WaitCursor wait;
    ui.BeginProgress(kReadingConfigurationCaption, 0, static_cast<int>(sections.size()));
    bool read = true;
    // Stops at the first failed read, and the progress still ends. Example: with 5 sections and a
    // failure on the third, the position ends at 3 and the method returns false.
    for (size_t i = 0; read && i < sections.size(); ++i) {
        read = device.ReadSection(sections[i], true);
        ui.SetProgressPosition(static_cast<int>(i + 1));
    }
    ui.EndProgress();
    return read;
}

// The unit's side of a comparison: its name and where it is reached.
std::string CMainSheet::UnitSideName() {
    Device& device = GetDevice();
    // Example: a USB unit gives "NAME (USB)"; a LAN unit shows its address text instead.
    const std::string where = device.IsEthernet() ? device.Info().AddressText() : std::string("USB");
    return app::TitleName(UnitName(device.Setup())) + " (" + where + ")";
}

// ---- frame trace ------------------------------------------------------------------------

void CMainSheet::StartFrameTraceFromSettings() {
    platform::Settings& settings = platform::CurrentSettings();
    // Nothing happens when the settings leave the trace off or a trace already runs.
    if (settings.GetInt(kDiagnosticsSection, kFrameTraceKey, 0) == 0 || platform::FrameTraceOn()) return;
    std::string error;
    if (!platform::StartFileTrace(settings.GetString(kDiagnosticsSection, kFrameTraceFileKey, DefaultTraceFile()),
                                  error))
        ShowMessage(error, MessageIcon::Warning);
    // Updates the menu check to show whether the trace started.
    UpdateMenuStates();
}

void CMainSheet::SetFrameTraceOn(bool on) {
    platform::Settings& settings = platform::CurrentSettings();
    // Turning off also records 0 in the settings, so the next start does not resume the trace.
    if (!on) {
        platform::StopFileTrace();
        settings.SetInt(kDiagnosticsSection, kFrameTraceKey, 0);
        UpdateMenuStates();
        return;
    }
    const std::string proposed = settings.GetString(kDiagnosticsSection, kFrameTraceFileKey, DefaultTraceFile());
    std::string path;
    // The chooseTraceFile hook, when set, replaces the dialog.
    if (chooseTraceFile) {
        path = chooseTraceFile(proposed);
    } else {
        QFileDialog dialog(this, "Frame Trace", QString::fromStdString(proposed), "Text files (*.txt);;All files (*)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the trace is appended
        if (RunDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().front().toStdString();
    }
    std::string error;
    // A cancelled dialog gives an empty path and starts nothing.
    if (!path.empty() && !platform::StartFileTrace(path, error)) ShowMessage(error, MessageIcon::Warning);
    // The on flag and file are stored only when a trace is running, so a failed start is not
    // repeated at the next launch.
    if (platform::FrameTraceOn()) {
        settings.SetInt(kDiagnosticsSection, kFrameTraceKey, 1);
        settings.SetString(kDiagnosticsSection, kFrameTraceFileKey, path);
    }
    UpdateMenuStates();
}

void CMainSheet::OnFlashUpdate() {
    if (flashUpdate) flashUpdate(*this);
}

void CMainSheet::RunFlashUpdateOfSelection() {
    FlashUpdateRequest request;
    const int usbNumber = m_Connection->SelectedUsbNumber();
    // A USB selection is used first; a LAN selection passes the listed unit if the page knows it.
    // With neither, the request keeps its default selection.
    if (usbNumber > 0) {
        request.selection = FlashUpdateRequest::Selection::Usb;
        request.usbUnitNumber = usbNumber - 1;
    } else if (m_Connection->IsLanSelection()) {
        request.selection = FlashUpdateRequest::Selection::Ethernet;
        request.ethernetUnitListed = m_Connection->GetSelectedUnit(request.ethernetUnit);
    }
    request.chooseFile = [this](const std::string& filter) {
        QFileDialog dialog(this, kFlashUpdateCaption, QString(), QtFileFilter(filter));
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Preselects a flash file given on the command line (StartWhenPainted).
        if (!m_ProposedFlashFile.empty()) dialog.selectFile(QString::fromStdString(m_ProposedFlashFile));
        if (RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
        return dialog.selectedFiles().front().toStdString();
    };
    // The update disables and re-enables the sheet through this hook.
    request.enableMainWindow = [this](bool enabled) { setEnabled(enabled); };
    // Lets the update start a rescan on the Connection page.
    request.startDeviceScan = [this] { m_Connection->Refresh(); };
    RunFlashUpdate(GetDevice(), request);
    // The update attached the unit it programmed; the sheet keeps no link to it.
    CloseLink();
    UpdateMenuStates();
}

void CMainSheet::OnKsbSetup() {
    // Created on first use and then reused; a null hook or a failed creation is reported.
    if (!m_KsbSetup && createKsbSetup) m_KsbSetup = createKsbSetup(*this);
    if (!m_KsbSetup) {
        ShowMessage("Could not create dialog.", MessageIcon::Warning);
        return;
    }
    m_KsbSetup->show();
    // Raised so a window hidden behind the sheet comes to the front.
    m_KsbSetup->raise();
}

void CMainSheet::ShowScanOptions() {
    ScanOptionsDialog dialog(platform::CurrentSettings(), m_Recover, this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    // The new recover choice takes effect on the next connect, and the list is scanned again.
    m_Recover = dialog.Recover();
    m_Connection->Refresh();
}

void CMainSheet::ShowAbout() {
    CAboutDlg about(this);
    RunDialog(about);
}

void CMainSheet::OnRefreshKey() {
    // F5 rescans only when the Connection page is the active one.
    if (ActiveIndex() == 0) m_Connection->Refresh();
}

// ---- closing ----------------------------------------------------------------------------

bool CMainSheet::CloseProgram(bool disconnect) {
    // Returns false on Cancel, and nothing is stopped in that case.
    if (!AskSaveChanges()) return false;
    m_Connection->RequestStop();
    // The scan ends before any disconnect, so no thread uses the link as it closes.
    m_Connection->WaitForScanEnd();
    if (disconnect) Disconnect();
    // Marks the close as settled, so closeEvent accepts without asking a second time.
    m_Closing = true;
    return true;
}

void CMainSheet::OnExit() {
    // Exit does not disconnect first; close() then reaches closeEvent, which sees m_Closing and
    // accepts.
    if (CloseProgram(false)) close();
}

void CMainSheet::OnEscape() {
    // Asks the scan to stop before the save question.
    m_Connection->RequestStop();
    if (CloseProgram(true)) close();
}

// Escape reaches the sheet only when no control took it (an open list closes on it).
void CMainSheet::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes; Escape with modifiers goes to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        OnEscape();
        return;
    }
    CPropertySheetCfg::keyPressEvent(event);
}

void CMainSheet::closeEvent(QCloseEvent* event) {
    // A close that was not settled by Exit or Escape asks to save and disconnects; a cancel keeps
    // the window open.
    if (m_Closing || CloseProgram(true))
        event->accept();
    else
        event->ignore();
}

// ---- About box --------------------------------------------------------------------------

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString("About ") + kApplicationTitle);
    // Shows the program logo next to the version text.
    auto* logo = new CTransparentBitmapStatic(this);
    logo->SetBitmap(ProgramLogo());
    auto* text = new QLabel(VersionText(), this);
    // The name lets the version label be found among the dialog's children.
    text->setObjectName("version");
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(logo, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(text, 1, Qt::AlignVCenter);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(ok, 0, Qt::AlignRight);
}

// The text comes from VersionLine, converted to a QString.
QString CAboutDlg::VersionText() { return QString::fromStdString(VersionLine()); }

}  // namespace zbrv::app
