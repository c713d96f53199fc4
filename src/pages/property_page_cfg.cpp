// The page base: section reads, the field write forms and the declared-control binding.
#include "pages/property_page_cfg.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "model/bcd.h"
#include "model/device.h"
#include "model/status_image.h"
#include "pages/dialog_runner.h"
#include "pages/page_text.h"
#include "pages/property_sheet_cfg.h"
#include "pages/spoken_name.h"
#include "platform/udp_socket.h"
#include "platform/ui_hooks.h"

namespace zbrv {

// MakeControl fills widget and the pointers its kind uses, the rest stay null; the page keeps each
// Bound through a unique_ptr in m_Bound, so the address the signal lambdas hold stays valid when
// the vector grows.
struct CPropertyPageCfg::Bound {
    FieldBinding binding;
    QWidget* widget = nullptr;
    QLabel* label = nullptr;  // the form's label of the row, when it has one
    CComboBoxTab* combo = nullptr;
    QSpinBox* spin = nullptr;
    QCheckBox* check = nullptr;
    QLineEdit* edit = nullptr;
    QButtonGroup* radios = nullptr;
    QPushButton* button = nullptr;
    QLabel* text = nullptr;
    std::vector<QSpinBox*> bcdSpins;  // highest byte first
    // A copy of the binding's list, so a radio button's id, its position, maps back to a code.
    std::vector<CodeEntry> radioTable;
    CodeList builtList;                // the list a ListBuilder made; the combo box points into it
    bool offlineOff = false;           // a command switched off while the sheet had no unit
    QString context;                   // the caption of its row or line, said before its own
    const QWidget* heading = nullptr;  // the bound heading that starts its line
};

namespace {

// Unchecks a check box or radio button; one of an exclusive group only lets go while the
// group allows none.
void Uncheck(QAbstractButton& button) {
    // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted for
    // the one call and restored after.
    if (QButtonGroup* group = button.group(); group && group->exclusive()) {
        group->setExclusive(false);
        button.setChecked(false);
        group->setExclusive(true);
    } else if (button.autoExclusive()) {
        button.setAutoExclusive(false);
        button.setChecked(false);
        button.setAutoExclusive(true);
    } else {
        button.setChecked(false);
    }
}

// The index names that field paths use.
constexpr std::string_view kIndexNames[] = {"m_Idx", "sel", "loc", "ksbgItem", "disp", "ofs"};

}  // namespace

CPropertyPageCfg::CPropertyPageCfg(const QString& caption, QWidget* parent) : QWidget(parent), m_Caption(caption) {
    setWindowTitle(caption);
}

CPropertyPageCfg::~CPropertyPageCfg() = default;

// The device belongs to the sheet; without a sheet every image read below gives 0 or empty, and
// every write gives NoField or false.
Device* CPropertyPageCfg::GetDevice() const { return m_Sheet ? &m_Sheet->GetDevice() : nullptr; }

bool CPropertyPageCfg::UnitConnected() const {
    const Device* device = GetDevice();
    return device && device->IsConnected();
}

// The base reads nothing and reports failure, so a page that does not override this shows as not
// read and disabled when activated.
bool CPropertyPageCfg::ReadFromUnit() { return false; }

void CPropertyPageCfg::ShowValues() { ShowBoundValues(); }

// Activation and reload do the same: read under a wait cursor, then show the values or blank the
// page by the result.
void CPropertyPageCfg::OnSetActive() {
    const platform::WaitCursor wait;
    ShowReadResult(ReadFromUnit());
}

void CPropertyPageCfg::ReloadPage() {
    const platform::WaitCursor wait;
    ShowReadResult(ReadFromUnit());
}

void CPropertyPageCfg::ShowReadResult(bool read) {
    // m_NotRead also keeps PollStatus from showing status values on a page whose read failed.
    m_NotRead = !read;
    if (read) {
        setEnabled(true);
        ShowValues();
        return;
    }
    // What the controls hold came from an earlier read, perhaps of another unit or product,
    // and the image may hold part of the failed one: the page shows no value at all until a
    // read succeeds, and takes no edit.
    setEnabled(false);
    // Only showEvent starts the timer again, so a later successful read alone does not resume
    // polling.
    if (m_PollTimer) m_PollTimer->stop();
    for (QWidget* child : findChildren<QWidget*>()) {
        // Blocked so clearing a control reaches neither OnBoundChanged nor a Selector's
        // SelectIndex, and nothing is written.
        const QSignalBlocker quiet(child);
        if (auto* combo = qobject_cast<QComboBox*>(child)) {
            combo->setCurrentIndex(-1);
        } else if (auto* edit = qobject_cast<QLineEdit*>(child)) {
            edit->clear();  // a spin box's own edit too: it then shows no number
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(child)) {
            text->clear();
        } else if (auto* button = qobject_cast<QAbstractButton*>(child); button && button->isCheckable()) {
            Uncheck(*button);
        } else if (auto* label = qobject_cast<QLabel*>(child); label && label->property(kUnitValueProperty).toBool()) {
            label->clear();
        }
    }
    // The labels of bound Status and Heading controls are cleared too, marked or not.
    for (auto& bound : m_Bound)
        if (bound->text) bound->text->clear();
}

void CPropertyPageCfg::OnFieldWritten() {
    // Page and sheet both record the change; Marked calls this after written and refused writes
    // alike.
    m_Modified = true;
    if (m_Sheet) m_Sheet->SetModified(true);
}

// Each index name is resolved to its current value, -1 when the page holds none, so FindField can
// place indexed paths; m_Idx always has a value.
std::optional<FieldRef> CPropertyPageCfg::Field(std::string_view path) const {
    int values[std::size(kIndexNames)];
    for (size_t i = 0; i < std::size(kIndexNames); ++i) values[i] = IndexValue(kIndexNames[i]).value_or(-1);
    // All six names go to FindField on every call, whether or not the path uses them.
    return FindField(path, {{kIndexNames[0], values[0]},
                            {kIndexNames[1], values[1]},
                            {kIndexNames[2], values[2]},
                            {kIndexNames[3], values[3]},
                            {kIndexNames[4], values[4]},
                            {kIndexNames[5], values[5]}});
}

// The setup image lives in the device; null without a sheet.
SetupImageBytes* CPropertyPageCfg::Image() const {
    Device* device = GetDevice();
    return device ? &device->Setup() : nullptr;
}

// 0 without an image, so a page without a device shows zeros rather than failing.
uint32_t CPropertyPageCfg::FieldValue(const FieldRef& field) const {
    const SetupImageBytes* image = Image();
    return image ? ReadNumber(*image, field) : 0;
}

// Reads only the given bit group of the field; 0 without an image.
uint32_t CPropertyPageCfg::FieldBits(const FieldRef& field, const BitGroup& bits) const {
    const SetupImageBytes* image = Image();
    return image ? ReadBits(*image, field, bits) : 0;
}

// An unresolved path gives nullopt, unlike the FieldRef form, which gives 0 only when there is no
// image.
std::optional<uint32_t> CPropertyPageCfg::FieldBits(std::string_view path, const BitGroup& bits) const {
    const std::optional<FieldRef> field = Field(path);
    if (!field) return std::nullopt;
    return FieldBits(*field, bits);
}

std::string CPropertyPageCfg::FieldText(const FieldRef& field) const {
    const SetupImageBytes* image = Image();
    return image ? ReadText(*image, field) : std::string();
}

// Lets callers pass a braced list of sections; it forwards to the span form.
bool CPropertyPageCfg::ReadSections(std::initializer_list<SetupSection> sections) {
    return ReadSections(std::span<const SetupSection>(sections.begin(), sections.size()));
}

bool CPropertyPageCfg::ReadSections(std::span<const SetupSection> sections) {
    Device* device = GetDevice();
    if (!device) return false;
    // No connection counts as success: the page then shows the image as it stands, which is what
    // an offline sheet edits.
    if (!device->IsConnected()) return true;
    for (const SetupSection section : sections) {
        // The first failing section ends the loop and the whole read counts as failed.
        if (!device->ReadSection(section, true)) return false;
    }
    return true;
}

void CPropertyPageCfg::Warn(const std::string& text) const {
    platform::ShowMessage(text, platform::MessageIcon::Warning);
}

// Returns sent unchanged so a send can be wrapped in it; on failure the warning adds the device's
// error text, or nothing without a device.
bool CPropertyPageCfg::CommandSent(std::string_view commandText, bool sent) const {
    if (!sent) {
        const Device* device = GetDevice();
        // Example: a command text Reset gives "Can't send command 'Reset':" with the device's
        // error on the next line.
        Warn("Can't send command '" + std::string(commandText) + "':\n" + (device ? device->Error() : std::string()));
    }
    return sent;
}

// The device's writes name the field by its member path and show the refusal themselves.
bool CPropertyPageCfg::SetParam(const FieldRef& field, uint32_t value) {
    Device* device = GetDevice();
    return device && device->SetParam(field, value);
}

bool CPropertyPageCfg::SetParam16(const FieldRef& field, uint32_t value) {
    Device* device = GetDevice();
    return device && device->SetParam16(field, value);
}

bool CPropertyPageCfg::SetParamBytes(const FieldRef& field) {
    Device* device = GetDevice();
    return device && device->SetParamBytes(field);
}

bool CPropertyPageCfg::SetParamText(const FieldRef& field, size_t length, size_t start) {
    Device* device = GetDevice();
    return device && device->SetParamText(field, length, start);
}

// Written and Refused both mark the page modified; Unchanged and NoField leave the flags as they
// are.
WriteOutcome CPropertyPageCfg::Marked(WriteOutcome outcome) {
    if (outcome == WriteOutcome::Written || outcome == WriteOutcome::Refused) OnFieldWritten();
    return outcome;
}

WriteOutcome CPropertyPageCfg::WriteField(const FieldRef& field, const BitGroup& bits, uint32_t value) {
    Device* device = GetDevice();
    // Without a device nothing is looked up, written or marked.
    return device ? Marked(WriteFieldBits(*device, field, bits, value)) : WriteOutcome::NoField;
}

WriteOutcome CPropertyPageCfg::WriteField(std::string_view path, const BitGroup& bits, uint32_t value) {
    const std::optional<FieldRef> field = Field(path);
    // An unknown path returns NoField before the device is asked for anything.
    if (!field) return WriteOutcome::NoField;
    return WriteField(*field, bits, value);
}

WriteOutcome CPropertyPageCfg::WriteText(const FieldRef& field, const std::string& text) {
    Device* device = GetDevice();
    return device ? Marked(WriteFieldText(*device, field, text)) : WriteOutcome::NoField;
}

WriteOutcome CPropertyPageCfg::WriteText(std::string_view path, const std::string& text) {
    const std::optional<FieldRef> field = Field(path);
    if (!field) return WriteOutcome::NoField;
    return WriteText(*field, text);
}

WriteOutcome CPropertyPageCfg::WriteBlock(const FieldRef& field, std::span<const uint8_t> bytes) {
    Device* device = GetDevice();
    return device ? Marked(WriteFieldBlock(*device, field, bytes)) : WriteOutcome::NoField;
}

// IpWord fields hold the address as a number; other address fields keep four octets in the image,
// first octet first, folded here into the same value with the first octet highest.
uint32_t CPropertyPageCfg::AddressValue(const FieldRef& field) const {
    const SetupImageBytes* image = Image();
    if (!image) return 0;
    if (field.kind == FieldKind::IpWord) return ReadNumber(*image, field);
    const uint8_t* octets = image->data() + field.imageOffset;
    // Example: octets 10, 0, 0, 1 give 0x0A000001.
    return (uint32_t{octets[0]} << 24) | (uint32_t{octets[1]} << 16) | (uint32_t{octets[2]} << 8) | octets[3];
}

WriteOutcome CPropertyPageCfg::WriteAddress(const FieldRef& field, uint32_t address) {
    Device* device = GetDevice();
    return device ? Marked(WriteFieldAddress(*device, field, address)) : WriteOutcome::NoField;
}

// ---------------------------------------------------------------------------------------
// Status image

namespace {

// A page that shows status values keeps them fresh at this pace unless it says otherwise.
constexpr int kStatusPollMinMs = 100;

}  // namespace

// Null until ReadStatusSections first makes the status image.
const StatusImageBytes* CPropertyPageCfg::StatusBytes() const { return m_Status ? &m_Status->Bytes() : nullptr; }

uint8_t CPropertyPageCfg::StatusByte(StatusSection section, size_t offsetInSection) const {
    const StatusImageBytes* bytes = StatusBytes();
    const SectionLayout& layout = Layout(section);
    // Offsets at or past the section's capacity, or no status image, read 0 instead of reaching
    // beyond the section.
    if (!bytes || offsetInSection >= layout.capacity) return 0;
    // Example: offset 4 in a section at image offset 100 reads byte 104.
    return (*bytes)[layout.imageOffset + offsetInSection];
}

bool CPropertyPageCfg::ReadStatusSections(std::span<const StatusSection> sections, bool showMessages) {
    Device* device = GetDevice();
    if (!device) return false;
    // Offline, or with no sections asked for, counts as success and leaves the status bytes as
    // they were.
    if (!device->IsConnected() || sections.empty()) return true;
    // The status image is made on first use and reused by every later read.
    if (!m_Status) m_Status = std::make_unique<StatusImage>();
    // Showing the page opens the image afresh for the unit connected now; a poll reads only
    // an open one, so it never shows the messages of opening.
    if (showMessages) {
        m_Status->Close();
        // A failed open leaves the image closed, so polls fail until the page is shown again.
        if (!m_Status->Open(*device)) return false;
    } else if (!m_Status->IsOpen()) {
        return false;
    }
    for (const StatusSection section : sections) {
        if (!m_Status->ReadSection(section, showMessages)) return false;
        if (device->IsEthernet()) break;  // one read brings the unit's whole status record
    }
    return true;
}

// The sections are kept even when no period is given; the timer is made once, and only showEvent
// starts it.
void CPropertyPageCfg::SetStatusPolling(std::span<const StatusSection> sections, int periodMs) {
    m_PollSections.assign(sections.begin(), sections.end());
    if (periodMs <= 0 || m_PollSections.empty()) return;
    if (!m_PollTimer) {
        m_PollTimer = new QTimer(this);
        connect(m_PollTimer, &QTimer::timeout, this, &CPropertyPageCfg::PollStatus);
    }
    // Example: 50 ms becomes the 100 ms floor, 250 ms stays 250.
    m_PollTimer->setInterval(std::max(periodMs, kStatusPollMinMs));
}

void CPropertyPageCfg::showEvent(QShowEvent* event) {
    // Named once the page stands in its layout: the hidden labels go beside the controls.
    for (auto& bound : m_Bound) NameForScreenReaders(*bound);
    QWidget::showEvent(event);
    // Polling runs only while the page is shown with a unit connected; hideEvent stops it.
    if (m_PollTimer && UnitConnected()) m_PollTimer->start();
}

void CPropertyPageCfg::hideEvent(QHideEvent* event) {
    if (m_PollTimer) m_PollTimer->stop();
    QWidget::hideEvent(event);
}

void CPropertyPageCfg::PollStatus() {
    // A page whose read failed stays blank and shows no status until a read succeeds.
    if (m_NotRead) return;
    if (!UnitConnected()) {
        if (m_PollTimer) m_PollTimer->stop();
        // A closed image makes later polls fail until showing the page opens it again.
        if (m_Status) m_Status->Close();
        return;
    }
    // A failed poll keeps what the page showed; the next tick tries again.
    if (ReadStatusSections(m_PollSections, false)) ShowStatusValues();
}

void CPropertyPageCfg::ShowStatusValues() {
    for (auto& bound : m_Bound) {
        // Only status controls are refreshed here; field controls keep what they show, while the
        // enable, visibility and label rules all run again after.
        if (bound->binding.kind == ControlKind::Status) ShowUnbound(*bound);
    }
    UpdateBoundEnables();
}

// ---------------------------------------------------------------------------------------
// Declared controls

std::optional<int> CPropertyPageCfg::IndexValue(std::string_view indexName) const {
    // m_Idx always has a value; other names only once selected or registered by a Selector, else
    // nullopt, which Field turns into -1.
    if (indexName == "m_Idx") return m_Idx;
    for (const auto& [name, value] : m_Selections) {
        if (name == indexName) return value;
    }
    return std::nullopt;
}

// The first selection of a name appends it, later ones replace its value; the whole page is then
// redisplayed, as indexed paths may now resolve to other fields.
void CPropertyPageCfg::SelectIndex(std::string_view indexName, int value) {
    auto found = std::find_if(m_Selections.begin(), m_Selections.end(),
                              [indexName](const auto& selection) { return selection.first == indexName; });
    if (found == m_Selections.end()) {
        m_Selections.emplace_back(std::string(indexName), value);
    } else {
        found->second = value;
    }
    ShowValues();
}

// Builds and names the widget for the binding's kind but neither connects it nor shows a value, so
// RunFieldDialog can reuse it for controls that write only on OK.
void CPropertyPageCfg::MakeControl(Bound& bound, QWidget* parent) {
    const FieldBinding& binding = bound.binding;
    const QString label = QString::fromUtf8(binding.label);
    switch (binding.kind) {
        case ControlKind::Combo:
        case ControlKind::Selector:
            bound.combo = new CComboBoxTab(parent);
            bound.widget = bound.combo;
            // A Selector's list is fixed at creation; a Combo gets its list again on each
            // ShowBound.
            if (binding.kind == ControlKind::Selector) bound.combo->SetTable(binding.list);
            break;
        case ControlKind::Radio: {
            auto* box = new QGroupBox(label, parent);
            auto* column = new QVBoxLayout(box);
            bound.radios = new QButtonGroup(box);
            // Each button's id is its position in radioTable, which BoundValue maps back to a
            // code.
            bound.radioTable.assign(binding.list.begin(), binding.list.end());
            for (size_t i = 0; i < bound.radioTable.size(); ++i) {
                auto* button = new QRadioButton(QString::fromUtf8(bound.radioTable[i].caption), box);
                bound.radios->addButton(button, static_cast<int>(i));
                column->addWidget(button);
            }
            bound.widget = box;
            break;
        }
        case ControlKind::Spin:
            bound.spin = new QSpinBox(parent);
            bound.spin->setRange(binding.low, binding.high);
            bound.spin->setKeyboardTracking(false);  // typed digits are written once, not per key
            bound.widget = bound.spin;
            break;
        case ControlKind::Check:
        case ControlKind::CommandCheck:
            bound.check = new QCheckBox(label, parent);
            bound.widget = bound.check;
            break;
        case ControlKind::Heading:
            // The caption is HTML-escaped before bolding, so a label holding < or & shows as
            // written.
            bound.text = new QLabel(QStringLiteral("<b>%1</b>").arg(label.toHtmlEscaped()), parent);
            bound.widget = bound.text;
            break;
        case ControlKind::Status:
            bound.text = new QLabel(parent);
            // A status value can be selected with the mouse and copied.
            bound.text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            bound.widget = bound.text;
            break;
        case ControlKind::Command:
        case ControlKind::Dialog:
            bound.button = new QPushButton(label, parent);
            bound.widget = bound.button;
            break;
        case ControlKind::Colour:
            // The swatch is the button's whole face; the caption stands beside it.
            bound.button = new QPushButton(parent);
            // 32 by 16 pixels; SwatchIcon paints exactly the icon size.
            bound.button->setIconSize(QSize(32, 16));
            bound.widget = bound.button;
            break;
        case ControlKind::Bcd: {
            const std::optional<FieldRef> field = Field(binding.field);
            // At most four bytes, and four when the path does not resolve. Example: a 3-byte field
            // gives three spins joined by two colons.
            const size_t width = field ? std::min<size_t>(field->width, 4) : 4;
            auto* row = new QWidget(parent);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            for (size_t i = 0; i < width; ++i) {
                if (i > 0) layout->addWidget(new QLabel(QStringLiteral(":"), row));
                auto* spin = new QSpinBox(row);
                // Each spin's cap comes from binding.caps by position, else the BCD byte maximum,
                // and is never above that maximum.
                const int cap = i < binding.caps.size() ? binding.caps[i] : static_cast<int>(kBcdByteMax);
                spin->setRange(0, std::min(cap, static_cast<int>(kBcdByteMax)));
                spin->setKeyboardTracking(false);
                spin->setObjectName(QString::number(i));
                bound.bcdSpins.push_back(spin);
                layout->addWidget(spin);
            }
            // The stretch keeps the spins at their natural width at the start of the row.
            layout->addStretch(1);
            bound.widget = row;
            break;
        }
        case ControlKind::Text:
        case ControlKind::Ip:
        case ControlKind::Hex: {
            bound.edit = new QLineEdit(parent);
            const std::optional<FieldRef> field = Field(binding.field);
            // Typing stops at the field's limit.
            if (binding.kind == ControlKind::Text && field) bound.edit->setMaxLength(field->textCapacity);
            if (binding.kind == ControlKind::Hex && field) {
                // One required hex digit per nibble: a 2-byte field gets the mask HHHH.
                bound.edit->setInputMask(QString(static_cast<int>(2 * field->width), QLatin1Char('H')));
            }
            bound.widget = bound.edit;
            break;
        }
    }
    // Named by ControlName, the same name BoundWidget matches paths against.
    bound.widget->setObjectName(QString::fromUtf8(ControlName(binding)));
}

void CPropertyPageCfg::ConnectControl(Bound& bound) {
    // raw stays valid for the lambdas because the Bound lives in a unique_ptr that
    // CreateBoundControl moves into m_Bound without moving the Bound itself.
    Bound* raw = &bound;
    switch (bound.binding.kind) {
        case ControlKind::Combo:
            // Every pick is the operator's choice, also of the entry shown already: that entry
            // may stand for another code than the field holds (a fallback, an entry kept from
            // the previous selection). The write itself sends only a value that differs.
            connect(raw->combo, &QComboBox::activated, this, [this, raw] { OnBoundChanged(*raw); });
            break;
        case ControlKind::Selector:
            // A Selector writes nothing: picking changes the index its field name stands for, and
            // SelectIndex redisplays the page; a code below 0, no entry, is ignored.
            connect(raw->combo, &QComboBox::currentIndexChanged, this, [this, raw] {
                const int code = raw->combo->SelectedCode();
                if (code >= 0) SelectIndex(raw->binding.field, code);
            });
            break;
        case ControlKind::Radio:
            connect(raw->radios, &QButtonGroup::idClicked, this, [this, raw] { OnBoundChanged(*raw); });
            break;
        case ControlKind::Spin:
            connect(raw->spin, &QSpinBox::valueChanged, this, [this, raw] { OnBoundChanged(*raw); });
            break;
        case ControlKind::Check:
            connect(raw->check, &QCheckBox::toggled, this, [this, raw] { OnBoundChanged(*raw); });
            break;
        case ControlKind::CommandCheck:
            // clicked rather than toggled: ShowUnbound sets the check from checkedIf, and that
            // must not send a command.
            connect(raw->check, &QCheckBox::clicked, this, [this, raw](bool on) { RunCommand(*raw, on ? 1 : 0); });
            break;
        case ControlKind::Command:
            connect(raw->button, &QPushButton::clicked, this, [this, raw] { RunCommand(*raw, 1); });
            break;
        case ControlKind::Colour:
            connect(raw->button, &QPushButton::clicked, this, [this, raw] { PickColour(*raw); });
            break;
        case ControlKind::Dialog:
            connect(raw->button, &QPushButton::clicked, this, [this, raw] { RunFieldDialog(*raw); });
            break;
        case ControlKind::Bcd:
            for (QSpinBox* spin : raw->bcdSpins) {
                // Any one number changing writes the whole value, which BoundValue builds from all
                // the spins.
                connect(spin, &QSpinBox::valueChanged, this, [this, raw] { OnBoundChanged(*raw); });
            }
            break;
        case ControlKind::Text:
        case ControlKind::Ip:
        case ControlKind::Hex:
            // editingFinished comes on Return or on leaving the edit; OnBoundChanged decides
            // whether the text is a value.
            connect(raw->edit, &QLineEdit::editingFinished, this, [this, raw] { OnBoundChanged(*raw); });
            break;
        case ControlKind::Heading:
        case ControlKind::Status:
            break;
    }
}

// Creates, connects and keeps a control without placing it; the caller puts the returned widget in
// its layout, and context and heading feed only the spoken name.
QWidget* CPropertyPageCfg::CreateBoundControl(const FieldBinding& binding, const QString& context,
                                              const QWidget* heading) {
    auto bound = std::make_unique<Bound>();
    bound->binding = binding;
    bound->context = context;
    bound->heading = heading;
    MakeControl(*bound, this);
    ConnectControl(*bound);
    if (binding.kind == ControlKind::Selector) {
        const int first = binding.list.empty() ? 0 : binding.list.front().code;
        // A Selector registers its index name with the first listed code, 0 for an empty list,
        // unless the name has a value already, so the fields it indexes resolve before the first
        // pick.
        if (!IndexValue(binding.field)) m_Selections.emplace_back(binding.field, first);
    }
    QWidget* widget = bound->widget;
    // Pushed only after ConnectControl; moving the unique_ptr does not change the Bound's address
    // that the lambdas keep.
    m_Bound.push_back(std::move(bound));
    return widget;
}

namespace {

// Kinds whose control spans the form row (it carries its own caption).
bool SpansRow(ControlKind kind) {
    return kind == ControlKind::Check || kind == ControlKind::Radio || kind == ControlKind::Heading ||
           kind == ControlKind::Command || kind == ControlKind::CommandCheck || kind == ControlKind::Dialog;
}

}  // namespace

void CPropertyPageCfg::AddBindings(QFormLayout* form, std::span<const FieldBinding> bindings) {
    for (const FieldBinding& binding : bindings) {
        QWidget* control = CreateBoundControl(binding);
        // Spanning kinds get a full-width row without a label; others get a form label, and its
        // QLabel is kept so visibility and label rules reach it.
        if (SpansRow(binding.kind)) {
            form->addRow(control);
        } else {
            form->addRow(QString::fromUtf8(binding.label), control);
            // m_Bound.back() is the Bound CreateBoundControl has just added.
            m_Bound.back()->label = qobject_cast<QLabel*>(form->labelForField(control));
        }
    }
}

// Copies of the declarations, in the order the controls were created.
std::vector<FieldBinding> CPropertyPageCfg::Bindings() const {
    std::vector<FieldBinding> bindings;
    for (const auto& bound : m_Bound) bindings.push_back(bound->binding);
    return bindings;
}

// Matches both the control name and the bit group; the first match wins, and null means none.
QWidget* CPropertyPageCfg::BoundWidget(std::string_view path, const BitGroup& bits) const {
    for (const auto& bound : m_Bound) {
        if (path == ControlName(bound->binding) && SameBits(bits, bound->binding.bits)) return bound->widget;
    }
    return nullptr;
}

// The rules run only once every value is shown.
void CPropertyPageCfg::ShowBoundValues() {
    for (auto& bound : m_Bound) ShowBound(*bound);
    UpdateBoundEnables();
}

// Runs each binding's enable, visibility and label rules, and renames it for screen readers.
void CPropertyPageCfg::UpdateBoundEnables() {
    for (auto& bound : m_Bound) ApplyRules(*bound);
}

// For a command control a page places itself: disabled with the offline tip on an offline sheet,
// enabled without a tip otherwise.
void CPropertyPageCfg::OfferUnitCommand(QWidget* control) const {
    const bool offline = m_Sheet && m_Sheet->IsOffline();
    control->setEnabled(!offline);
    control->setToolTip(offline ? QString::fromUtf8(kOfflineCommandTip) : QString());
}

void CPropertyPageCfg::ApplyRules(Bound& bound) {
    const FieldBinding& binding = bound.binding;
    // enabledIf runs first; the command block below may override it while offline.
    if (binding.enabledIf) bound.widget->setEnabled(binding.enabledIf(*this));
    if (binding.kind == ControlKind::Command || binding.kind == ControlKind::CommandCheck) {
        // A command goes to a unit; a configuration file edited alone has none to take it.
        const bool offline = m_Sheet && m_Sheet->IsOffline();
        // Example: going offline disables the command, shows the tip and sets offlineOff; back
        // online, a command with enabledIf keeps that rule's result, one without is enabled again,
        // the tip goes and offlineOff clears; online with offlineOff false nothing is touched.
        if (offline || bound.offlineOff) {
            if (offline || !binding.enabledIf) bound.widget->setEnabled(!offline);
            bound.widget->setToolTip(offline ? QString::fromUtf8(kOfflineCommandTip) : QString());
            bound.offlineOff = offline;
        }
    }
    if (binding.visibleIf) {
        const bool shown = binding.visibleIf(*this);
        bound.widget->setVisible(shown);
        // The form label hides with its control, so no caption is left standing alone.
        if (bound.label) bound.label->setVisible(shown);
    }
    if (binding.labelRule) {
        const QString text = QString::fromStdString(binding.labelRule(*this));
        if (bound.label) {
            bound.label->setText(text);
        } else if (binding.kind == ControlKind::Heading) {
            bound.text->setText(QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()));
        } else if (bound.check) {
            bound.check->setText(text);
        } else if (bound.button) {
            bound.button->setText(text);
        }
    }
    // Renamed every time, since a label rule may have changed the caption.
    NameForScreenReaders(bound);
}

// The caption shown now: the label rule's text when there is a rule, else the declared label.
QString CPropertyPageCfg::BoundCaption(const Bound& bound) const {
    const FieldBinding& binding = bound.binding;
    return binding.labelRule ? QString::fromStdString(binding.labelRule(*this)) : QString::fromUtf8(binding.label);
}

namespace {

// The numbers of a BCD time, highest byte first.
constexpr const char* kBcdParts[] = {"hours", "minutes", "seconds", "frames"};

}  // namespace

void CPropertyPageCfg::NameForScreenReaders(Bound& bound) {
    QString heading;
    // The heading's caption is found by matching widgets among this page's controls; a dialog's
    // controls carry no heading.
    for (const auto& other : m_Bound) {
        if (bound.heading && other->widget == bound.heading) heading = BoundCaption(*other);
    }
    const QString name = SpokenName({heading, bound.context, BoundCaption(bound)});
    switch (bound.binding.kind) {
        case ControlKind::Bcd: {
            // The row's label names the row; each number is said with its part of the time.
            const size_t count = bound.bcdSpins.size();
            for (size_t i = 0; i < count; ++i) {
                // A single spin is named by the row alone; with several, the i-th gets the i-th
                // part name, highest byte first.
                const bool part = count > 1 && i < std::size(kBcdParts);
                SetSpokenName(bound.bcdSpins[i], part ? SpokenName({name, QString::fromLatin1(kBcdParts[i])}) : name);
            }
            break;
        }
        case ControlKind::Check:
        case ControlKind::CommandCheck:
        case ControlKind::Command:
        case ControlKind::Dialog:
            // Their own text names them; in a line of several it is said with the line's name.
            if (bound.heading || !bound.context.isEmpty()) SetSpokenName(bound.widget, name);
            break;
        case ControlKind::Heading:
        case ControlKind::Status:
        case ControlKind::Radio:  // the buttons carry their captions, the group its title
            break;
        case ControlKind::Colour:
            // A swatch has no text; a button is not read by the label beside it.
            SetSpokenName(bound.widget, name);
            break;
        default:
            // A labelled row is read by its label; only an unlabelled one gets the name set.
            if (!bound.label) SetSpokenName(bound.widget, name);
            break;
    }
}

namespace {

// The swatch: a picture of the button's icon size filled with the colour.
QIcon SwatchIcon(const QSize& size, const QColor& colour) {
    QPixmap swatch(size);
    swatch.fill(colour);
    return QIcon(swatch);
}

QColor StoredColour(const SetupImageBytes* image, const FieldRef& field) {
    // Only 3-byte fields are colours; any other width, or no image, gives a default QColor, which
    // Qt treats as invalid.
    if (!image || field.width != 3) return {};
    const uint8_t* rgb = image->data() + field.imageOffset;
    // Red, green and blue in that order, the order PickColour writes.
    return QColor(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

// Shows what a control holds besides the setup image: a status text, the current selection or a
// command check's state.
void CPropertyPageCfg::ShowUnbound(Bound& bound) {
    const FieldBinding& binding = bound.binding;
    switch (binding.kind) {
        case ControlKind::Status:
            // Without a text rule the label is emptied.
            bound.text->setText(binding.textRule ? QString::fromStdString(binding.textRule(*this)) : QString());
            break;
        case ControlKind::Selector:
            // A selection not yet set shows code 0.
            bound.combo->ShowCode(IndexValue(binding.field).value_or(0));
            break;
        case ControlKind::CommandCheck:
            if (binding.checkedIf) bound.check->setChecked(binding.checkedIf(*this));  // sends nothing
            break;
        default:
            break;  // headings, commands and dialog buttons show nothing of the image
    }
}

void CPropertyPageCfg::ShowBound(Bound& bound) {
    const FieldBinding& binding = bound.binding;
    // Kinds that bind no field go to ShowUnbound.
    if (!BindsField(binding.kind)) {
        ShowUnbound(bound);
        return;
    }
    const std::optional<FieldRef> field = Field(binding.field);
    // A path that does not resolve leaves the control as it was.
    if (!field) return;
    switch (binding.kind) {
        case ControlKind::Combo: {
            // The list is the builder's if there is one, else the provider's, else the declared
            // one.
            CodeTable list = binding.list;
            if (binding.listBuilder) {
                // The box points into the new list from here on; the old one may go.
                bound.builtList = binding.listBuilder(*this);
                list = bound.builtList.Table();
            } else if (binding.listProvider) {
                list = binding.listProvider(*this);
            }
            // The declared fallback code when not negative, else the list's first code, else 0; a
            // fallback rule overrides all. Example: no declared code and a list starting at code 5
            // gives 5.
            int fallback = binding.fallbackCode >= 0 ? binding.fallbackCode : (list.empty() ? 0 : list[0].code);
            if (binding.fallbackRule) fallback = binding.fallbackRule(*this);
            bound.combo->SetTable(list, fallback);
            bound.combo->ShowCode(static_cast<int>(FieldBits(*field, binding.bits)));
            break;
        }
        case ControlKind::Radio: {
            const int code = static_cast<int>(FieldBits(*field, binding.bits));
            // -1 when the table has no such code, which leaves every button unchecked.
            const int index = FindCode(bound.radioTable, code);
            const QSignalBlocker blocker(bound.radios);
            // No button stands for a code this page does not offer.
            bound.radios->setExclusive(false);
            for (QAbstractButton* button : bound.radios->buttons()) button->setChecked(false);
            if (index >= 0) bound.radios->button(index)->setChecked(true);
            bound.radios->setExclusive(true);
            break;
        }
        case ControlKind::Spin: {
            // Blocked so showing the stored value is not taken for an edit and written back.
            const QSignalBlocker blocker(bound.spin);
            bound.spin->setValue(static_cast<int>(FieldBits(*field, binding.bits)));
            break;
        }
        case ControlKind::Check: {
            const QSignalBlocker blocker(bound.check);
            bound.check->setChecked(FieldBits(*field, binding.bits) != 0);
            break;
        }
        case ControlKind::Bcd: {
            const uint32_t value = FieldValue(*field);
            const size_t count = bound.bcdSpins.size();
            for (size_t i = 0; i < count; ++i) {
                const QSignalBlocker blocker(bound.bcdSpins[i]);
                // Spin i shows byte count-1-i, so the first spin is the highest byte. Example:
                // with three spins byte 2 goes to spin 0 and byte 0 to spin 2.
                bound.bcdSpins[i]->setValue(static_cast<int>(FromBcdByte(BcdByteAt(value, count - 1 - i))));
            }
            break;
        }
        case ControlKind::Colour:
            // The icon is redrawn from the three stored bytes at the button's icon size.
            bound.button->setIcon(SwatchIcon(bound.button->iconSize(), StoredColour(Image(), *field)));
            break;
        case ControlKind::Text:
            // Taken as Latin-1, the encoding WriteBound writes text in.
            bound.edit->setText(QString::fromLatin1(FieldText(*field)));
            break;
        case ControlKind::Ip:
            bound.edit->setText(QString::fromStdString(IpText(AddressValue(*field))));
            break;
        case ControlKind::Hex:
            // Zero-padded to two digits per byte and upper-cased. Example: width 2 and value 0x1a
            // show 001A.
            bound.edit->setText(QStringLiteral("%1")
                                    .arg(FieldValue(*field), static_cast<int>(2 * field->width), 16, QLatin1Char('0'))
                                    .toUpper());
            break;
        default:
            break;
    }
}

// nullopt means there is no value to write: no pick, no checked button, an address or hex text
// that does not parse, or a kind that holds no number, Text included.
std::optional<uint32_t> CPropertyPageCfg::BoundValue(const Bound& bound, const FieldRef& field) const {
    const FieldBinding& binding = bound.binding;
    switch (binding.kind) {
        case ControlKind::Combo: {
            const int code = bound.combo->SelectedCode();
            if (code < 0) return std::nullopt;
            return static_cast<uint32_t>(code);
        }
        case ControlKind::Radio: {
            const int index = bound.radios->checkedId();
            // -1 when no button is checked; any id outside the table also gives no value.
            if (index < 0 || index >= static_cast<int>(bound.radioTable.size())) return std::nullopt;
            return static_cast<uint32_t>(bound.radioTable[static_cast<size_t>(index)].code);
        }
        case ControlKind::Spin:
            // Clamped to the declared range again, whatever the spin holds.
            return static_cast<uint32_t>(ClampToRange(bound.spin->value(), binding.low, binding.high));
        case ControlKind::Check:
            return bound.check->isChecked() ? 1u : 0u;
        case ControlKind::Bcd: {
            // Only the numbers that differ from what the image shows are replaced, so a byte the
            // unit holds outside the caps stays as it is until the operator changes it.
            uint32_t value = FieldValue(field);
            const size_t count = bound.bcdSpins.size();
            for (size_t i = 0; i < count; ++i) {
                const auto index = static_cast<unsigned>(count - 1 - i);
                const auto number = static_cast<unsigned>(bound.bcdSpins[i]->value());
                // The stored number is capped as the spin caps it, so an untouched spin compares
                // equal. Example: the unit holds 75 in a byte whose spin is capped at 59: the spin
                // shows 59, shown is 59, so 75 stays until another number is set.
                const auto shown = std::min<unsigned>(FromBcdByte(BcdByteAt(value, index)),
                                                      static_cast<unsigned>(bound.bcdSpins[i]->maximum()));
                if (number != shown) value = WithBcdByte(value, index, number);
            }
            return value;
        }
        case ControlKind::Ip: {
            uint32_t address = 0;
            // Surrounding spaces are trimmed; a text that is not an address gives nullopt.
            if (!platform::ParseIpv4(bound.edit->text().trimmed().toStdString(), address)) return std::nullopt;
            return address;
        }
        case ControlKind::Hex: {
            bool ok = false;
            // A base-16 parse of the trimmed text; an empty or non-hex text fails.
            const uint32_t value = bound.edit->text().trimmed().toUInt(&ok, 16);
            if (!ok) return std::nullopt;
            return value;
        }
        default:
            return std::nullopt;
    }
}

WriteOutcome CPropertyPageCfg::WriteBound(Bound& bound, const FieldRef& field) {
    const FieldBinding& binding = bound.binding;
    // Text skips BoundValue and writes the edit's Latin-1 bytes through WriteText.
    if (binding.kind == ControlKind::Text) return WriteText(field, bound.edit->text().toLatin1().toStdString());
    const std::optional<uint32_t> value = BoundValue(bound, field);
    // No value means nothing is written, reported as Unchanged.
    if (!value) return WriteOutcome::Unchanged;
    // Addresses go through WriteAddress, every other number through the bit-group write.
    if (binding.kind == ControlKind::Ip) return WriteAddress(field, *value);
    return WriteField(field, binding.bits, *value);
}

void CPropertyPageCfg::OnBoundChanged(Bound& bound) {
    const FieldBinding& binding = bound.binding;
    const std::optional<FieldRef> field = Field(binding.field);
    if (!field || !BindsField(binding.kind)) return;
    // Only typed kinds can hold a non-value after editing; such a text brings the stored value
    // back instead of being written.
    const bool typed = binding.kind == ControlKind::Ip || binding.kind == ControlKind::Hex;
    if (typed && !BoundValue(bound, *field)) {
        ShowBound(bound);  // not a value: show the stored one again
        return;
    }
    const WriteOutcome outcome = WriteBound(bound, *field);
    // A refused value is back in the image; show it again.
    if (outcome == WriteOutcome::Refused && binding.kind != ControlKind::Text) ShowBound(bound);
    // The rules run after every write, refused or not.
    UpdateBoundEnables();
    OnBoundFieldWritten(binding, outcome);
}

// Empty in the base; called after each bound write, a colour pick and a field dialog's writes.
void CPropertyPageCfg::OnBoundFieldWritten(const FieldBinding& /*binding*/, WriteOutcome /*outcome*/) {}

// ---------------------------------------------------------------------------------------
// Commands, colours and dialogs

void CPropertyPageCfg::RunCommand(Bound& bound, int value) {
    const FieldBinding& binding = bound.binding;
    // A binding without a command does nothing, not even a warning.
    if (!binding.command) return;
    // A command check box keeps the operator's choice whatever the unit answers.
    const bool sent = CommandSent(binding.commandText, binding.command(*this, value));
    OnCommandSent(binding, sent);
}

// Empty in the base; called after each command, sent or not.
void CPropertyPageCfg::OnCommandSent(const FieldBinding& /*binding*/, bool /*sent*/) {}

void CPropertyPageCfg::PickColour(Bound& bound) {
    const std::optional<FieldRef> field = Field(bound.binding.field);
    // Only 3-byte fields can be picked.
    if (!field || field->width != 3) return;
    QColorDialog dialog(StoredColour(Image(), *field), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    const QColor colour = dialog.currentColor();
    // Each channel lies in 0 to 255, so the narrowing keeps its value.
    const uint8_t rgb[3] = {static_cast<uint8_t>(colour.red()), static_cast<uint8_t>(colour.green()),
                            static_cast<uint8_t>(colour.blue())};
    const WriteOutcome outcome = WriteBlock(*field, rgb);
    ShowBound(bound);  // a refused colour is back in the image
    UpdateBoundEnables();
    OnBoundFieldWritten(bound.binding, outcome);
}

namespace {

// A dialog that closes on OK only when its values pass the check (the operator corrects
// them otherwise).
class CFieldDialog final : public QDialog {
public:
    // check runs on each OK; a false result keeps the dialog open.
    CFieldDialog(QWidget* parent, std::function<bool()> check) : QDialog(parent), m_Check(std::move(check)) {}
    void accept() override {
        if (m_Check()) QDialog::accept();
    }

private:
    std::function<bool()> m_Check;
};

}  // namespace

void CPropertyPageCfg::RunFieldDialog(Bound& bound) {
    const DialogDeclaration* declaration = bound.binding.dialog;
    if (!declaration) return;
    // The dialog's controls are owned here and live only for this call; they are never connected,
    // so nothing is written before OK.
    std::vector<std::unique_ptr<Bound>> fields;
    // The numbers in declaration order; empty when one of them is not a value at all.
    const auto values = [&]() -> std::optional<std::vector<uint32_t>> {
        std::vector<uint32_t> numbers;
        for (const auto& one : fields) {
            const std::optional<FieldRef> field = Field(one->binding.field);
            // Text fields and kinds without a field count as 0, so the list keeps one number per
            // control, in order.
            const bool number = BindsField(one->binding.kind) && one->binding.kind != ControlKind::Text;
            const std::optional<uint32_t> value = field && number ? BoundValue(*one, *field) : 0u;
            // One control without a value empties the whole list.
            if (!value) return std::nullopt;
            numbers.push_back(*value);
        }
        return numbers;
    };
    const auto check = [&] {
        const std::optional<std::vector<uint32_t>> numbers = values();
        if (!numbers) return false;
        // An empty message means the values pass; without a declared check they always pass.
        const std::string problem = declaration->check ? declaration->check(*this, *numbers) : std::string();
        if (!problem.empty()) Warn(problem);
        return problem.empty();
    };

    // The dialog keeps a copy of check, which refers to fields and declaration; both outlive the
    // dialog inside this call.
    CFieldDialog dialog(this, check);
    dialog.setWindowTitle(QString::fromUtf8(declaration->caption));
    auto* form = new QFormLayout(&dialog);
    for (const FieldBinding& binding : declaration->controls) {
        auto one = std::make_unique<Bound>();
        one->binding = binding;
        MakeControl(*one, &dialog);
        if (SpansRow(binding.kind)) {
            form->addRow(one->widget);
        } else {
            form->addRow(QString::fromUtf8(binding.label), one->widget);
            one->label = qobject_cast<QLabel*>(form->labelForField(one->widget));
        }
        // Named and filled from the image as it stands before any edit.
        NameForScreenReaders(*one);
        ShowBound(*one);
        fields.push_back(std::move(one));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);

    // A runner may answer without pressing OK; the values are checked again either way.
    if (RunDialog(dialog) != QDialog::Accepted || !check()) return;
    WriteOutcome last = WriteOutcome::Unchanged;
    for (const auto& one : fields) {
        const std::optional<FieldRef> field = Field(one->binding.field);
        // Controls without a resolved field or a field-binding kind are skipped.
        if (!field || !BindsField(one->binding.kind)) continue;
        last = WriteBound(*one, *field);
        if (last == WriteOutcome::Refused) break;  // the later fields stay as they were
    }
    // Every page control is shown again from the image after the writes.
    ShowBoundValues();
    // Reported under the dialog button's binding: Refused when a write was refused, else the last
    // field's outcome, Unchanged when nothing was written.
    OnBoundFieldWritten(bound.binding, last);
}

}  // namespace zbrv
