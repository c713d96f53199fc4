// The page base: section reads, the field write forms and the declared-control binding.
#include "pages/property_page_cfg.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "model/device.h"
#include "pages/page_text.h"
#include "pages/property_sheet_cfg.h"
#include "platform/udp_socket.h"
#include "platform/ui_hooks.h"

namespace zbrv {

struct CPropertyPageCfg::Bound {
    FieldBinding binding;
    QWidget* widget = nullptr;
    CComboBoxTab* combo = nullptr;
    QSpinBox* spin = nullptr;
    QCheckBox* check = nullptr;
    QLineEdit* edit = nullptr;
    QButtonGroup* radios = nullptr;
    std::vector<CodeEntry> radioTable;
};

namespace {

// The index names that field paths use.
constexpr std::string_view kIndexNames[] = {"m_Idx", "sel", "loc", "ksbgItem", "disp", "ofs"};

}  // namespace

CPropertyPageCfg::CPropertyPageCfg(const QString& caption, QWidget* parent) : QWidget(parent), m_Caption(caption) {
    setWindowTitle(caption);
}

CPropertyPageCfg::~CPropertyPageCfg() = default;

Device* CPropertyPageCfg::GetDevice() const { return m_Sheet ? &m_Sheet->GetDevice() : nullptr; }

bool CPropertyPageCfg::UnitConnected() const {
    const Device* device = GetDevice();
    return device && device->IsConnected();
}

bool CPropertyPageCfg::ReadFromUnit() { return false; }

void CPropertyPageCfg::ShowValues() { ShowBoundValues(); }

void CPropertyPageCfg::OnSetActive() {
    const platform::WaitCursor wait;
    if (ReadFromUnit()) ShowValues();
}

void CPropertyPageCfg::ReloadPage() {
    const platform::WaitCursor wait;
    (void)ReadFromUnit();  // a page that cannot read shows the image as it is
    ShowValues();
}

void CPropertyPageCfg::OnFieldWritten() {
    m_Modified = true;
    if (m_Sheet) m_Sheet->SetModified(true);
}

std::optional<int> CPropertyPageCfg::IndexValue(std::string_view indexName) const {
    if (indexName == "m_Idx") return m_Idx;
    return std::nullopt;
}

std::optional<FieldRef> CPropertyPageCfg::Field(std::string_view path) const {
    int values[std::size(kIndexNames)];
    for (size_t i = 0; i < std::size(kIndexNames); ++i) values[i] = IndexValue(kIndexNames[i]).value_or(-1);
    return FindField(path, {{kIndexNames[0], values[0]},
                            {kIndexNames[1], values[1]},
                            {kIndexNames[2], values[2]},
                            {kIndexNames[3], values[3]},
                            {kIndexNames[4], values[4]},
                            {kIndexNames[5], values[5]}});
}

SetupImageBytes* CPropertyPageCfg::Image() const {
    Device* device = GetDevice();
    return device ? &device->Setup() : nullptr;
}

uint32_t CPropertyPageCfg::FieldValue(const FieldRef& field) const {
    const SetupImageBytes* image = Image();
    return image ? ReadNumber(*image, field) : 0;
}

uint32_t CPropertyPageCfg::FieldBits(const FieldRef& field, const BitGroup& bits) const {
    const SetupImageBytes* image = Image();
    return image ? ReadBits(*image, field, bits) : 0;
}

std::optional<uint32_t> CPropertyPageCfg::FieldBits(std::string_view path, const BitGroup& bits) const {
    const std::optional<FieldRef> field = Field(path);
    if (!field) return std::nullopt;
    return FieldBits(*field, bits);
}

std::string CPropertyPageCfg::FieldText(const FieldRef& field) const {
    const SetupImageBytes* image = Image();
    return image ? ReadText(*image, field) : std::string();
}

bool CPropertyPageCfg::ReadSections(std::initializer_list<SetupSection> sections) {
    return ReadSections(std::span<const SetupSection>(sections.begin(), sections.size()));
}

bool CPropertyPageCfg::ReadSections(std::span<const SetupSection> sections) {
    Device* device = GetDevice();
    if (!device) return false;
    if (!device->IsConnected()) return true;
    for (const SetupSection section : sections) {
        if (!device->ReadSection(section, true)) return false;
    }
    return true;
}

void CPropertyPageCfg::Warn(const std::string& text) const {
    platform::ShowMessage(text, platform::MessageIcon::Warning);
}

bool CPropertyPageCfg::CommandSent(std::string_view commandText, bool sent) const {
    if (!sent) {
        const Device* device = GetDevice();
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

WriteOutcome CPropertyPageCfg::Marked(WriteOutcome outcome) {
    if (outcome == WriteOutcome::Written || outcome == WriteOutcome::Refused) OnFieldWritten();
    return outcome;
}

WriteOutcome CPropertyPageCfg::WriteField(const FieldRef& field, const BitGroup& bits, uint32_t value) {
    Device* device = GetDevice();
    return device ? Marked(WriteFieldBits(*device, field, bits, value)) : WriteOutcome::NoField;
}

WriteOutcome CPropertyPageCfg::WriteField(std::string_view path, const BitGroup& bits, uint32_t value) {
    const std::optional<FieldRef> field = Field(path);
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

uint32_t CPropertyPageCfg::AddressValue(const FieldRef& field) const {
    const SetupImageBytes* image = Image();
    if (!image) return 0;
    if (field.kind == FieldKind::IpWord) return ReadNumber(*image, field);
    const uint8_t* octets = image->data() + field.imageOffset;
    return (uint32_t{octets[0]} << 24) | (uint32_t{octets[1]} << 16) | (uint32_t{octets[2]} << 8) | octets[3];
}

WriteOutcome CPropertyPageCfg::WriteAddress(const FieldRef& field, uint32_t address) {
    Device* device = GetDevice();
    return device ? Marked(WriteFieldAddress(*device, field, address)) : WriteOutcome::NoField;
}

// ---------------------------------------------------------------------------------------
// Declared controls

QWidget* CPropertyPageCfg::CreateBoundControl(const FieldBinding& binding) {
    auto bound = std::make_unique<Bound>();
    bound->binding = binding;
    Bound* raw = bound.get();
    switch (binding.kind) {
        case ControlKind::Combo: {
            raw->combo = new CComboBoxTab(this);
            raw->widget = raw->combo;
            connect(raw->combo, &QComboBox::currentIndexChanged, this, [this, raw] { OnBoundChanged(*raw); });
            break;
        }
        case ControlKind::Radio: {
            auto* box = new QGroupBox(QString::fromUtf8(binding.label), this);
            auto* column = new QVBoxLayout(box);
            raw->radios = new QButtonGroup(box);
            raw->radioTable.assign(binding.list.begin(), binding.list.end());
            for (size_t i = 0; i < raw->radioTable.size(); ++i) {
                auto* button = new QRadioButton(QString::fromUtf8(raw->radioTable[i].caption), box);
                raw->radios->addButton(button, static_cast<int>(i));
                column->addWidget(button);
            }
            raw->widget = box;
            connect(raw->radios, &QButtonGroup::idClicked, this, [this, raw] { OnBoundChanged(*raw); });
            break;
        }
        case ControlKind::Spin: {
            raw->spin = new QSpinBox(this);
            raw->spin->setRange(binding.low, binding.high);
            raw->spin->setKeyboardTracking(false);  // typed digits are written once, not per key
            raw->widget = raw->spin;
            connect(raw->spin, &QSpinBox::valueChanged, this, [this, raw] { OnBoundChanged(*raw); });
            break;
        }
        case ControlKind::Check: {
            raw->check = new QCheckBox(QString::fromUtf8(binding.label), this);
            raw->widget = raw->check;
            connect(raw->check, &QCheckBox::toggled, this, [this, raw] { OnBoundChanged(*raw); });
            break;
        }
        case ControlKind::Heading: {
            auto* heading =
                new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(binding.label).toHtmlEscaped()), this);
            raw->widget = heading;
            break;
        }
        case ControlKind::Text:
        case ControlKind::Ip:
        case ControlKind::Hex: {
            raw->edit = new QLineEdit(this);
            const std::optional<FieldRef> field = Field(binding.field);
            // Typing stops at the field's limit.
            if (binding.kind == ControlKind::Text && field) raw->edit->setMaxLength(field->textCapacity);
            if (binding.kind == ControlKind::Hex && field) {
                raw->edit->setInputMask(QString(static_cast<int>(2 * field->width), QLatin1Char('H')));
            }
            raw->widget = raw->edit;
            connect(raw->edit, &QLineEdit::editingFinished, this, [this, raw] { OnBoundChanged(*raw); });
            break;
        }
    }
    raw->widget->setObjectName(QString::fromUtf8(binding.field));
    m_Bound.push_back(std::move(bound));
    return raw->widget;
}

void CPropertyPageCfg::AddBindings(QFormLayout* form, std::span<const FieldBinding> bindings) {
    for (const FieldBinding& binding : bindings) {
        QWidget* control = CreateBoundControl(binding);
        if (binding.kind == ControlKind::Check || binding.kind == ControlKind::Radio ||
            binding.kind == ControlKind::Heading) {
            form->addRow(control);
        } else {
            form->addRow(QString::fromUtf8(binding.label), control);
        }
    }
}

std::vector<FieldBinding> CPropertyPageCfg::Bindings() const {
    std::vector<FieldBinding> bindings;
    for (const auto& bound : m_Bound) bindings.push_back(bound->binding);
    return bindings;
}

QWidget* CPropertyPageCfg::BoundWidget(std::string_view path, const BitGroup& bits) const {
    for (const auto& bound : m_Bound) {
        if (path == bound->binding.field && SameBits(bits, bound->binding.bits)) return bound->widget;
    }
    return nullptr;
}

void CPropertyPageCfg::ShowBoundValues() {
    for (auto& bound : m_Bound) ShowBound(*bound);
    UpdateBoundEnables();
}

void CPropertyPageCfg::UpdateBoundEnables() {
    for (auto& bound : m_Bound) {
        if (bound->binding.enabledIf) bound->widget->setEnabled(bound->binding.enabledIf(*this));
    }
}

void CPropertyPageCfg::ShowBound(Bound& bound) {
    const FieldBinding& binding = bound.binding;
    const std::optional<FieldRef> field = Field(binding.field);
    if (!field) return;  // headings too
    switch (binding.kind) {
        case ControlKind::Heading:
            break;
        case ControlKind::Combo: {
            const CodeTable list = binding.listProvider ? binding.listProvider(*this) : binding.list;
            const int fallback = binding.fallbackCode >= 0 ? binding.fallbackCode : (list.empty() ? 0 : list[0].code);
            bound.combo->SetTable(list, fallback);
            bound.combo->ShowCode(static_cast<int>(FieldBits(*field, binding.bits)));
            break;
        }
        case ControlKind::Radio: {
            const int code = static_cast<int>(FieldBits(*field, binding.bits));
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
            const QSignalBlocker blocker(bound.spin);
            bound.spin->setValue(static_cast<int>(FieldBits(*field, binding.bits)));
            break;
        }
        case ControlKind::Check: {
            const QSignalBlocker blocker(bound.check);
            bound.check->setChecked(FieldBits(*field, binding.bits) != 0);
            break;
        }
        case ControlKind::Text:
            bound.edit->setText(QString::fromLatin1(FieldText(*field)));
            break;
        case ControlKind::Ip:
            bound.edit->setText(QString::fromStdString(IpText(AddressValue(*field))));
            break;
        case ControlKind::Hex:
            bound.edit->setText(QStringLiteral("%1")
                                    .arg(FieldValue(*field), static_cast<int>(2 * field->width), 16, QLatin1Char('0'))
                                    .toUpper());
            break;
    }
}

void CPropertyPageCfg::OnBoundChanged(Bound& bound) {
    const FieldBinding& binding = bound.binding;
    const std::optional<FieldRef> field = Field(binding.field);
    if (!field) return;
    WriteOutcome outcome = WriteOutcome::Unchanged;
    switch (binding.kind) {
        case ControlKind::Heading:
            return;
        case ControlKind::Combo: {
            const int code = bound.combo->SelectedCode();
            if (code < 0) return;
            outcome = WriteField(*field, binding.bits, static_cast<uint32_t>(code));
            break;
        }
        case ControlKind::Radio: {
            const int index = bound.radios->checkedId();
            if (index < 0 || index >= static_cast<int>(bound.radioTable.size())) return;
            outcome = WriteField(*field, binding.bits,
                                 static_cast<uint32_t>(bound.radioTable[static_cast<size_t>(index)].code));
            break;
        }
        case ControlKind::Spin:
            outcome = WriteField(*field, binding.bits,
                                 static_cast<uint32_t>(ClampToRange(bound.spin->value(), binding.low, binding.high)));
            break;
        case ControlKind::Check:
            outcome = WriteField(*field, binding.bits, bound.check->isChecked() ? 1u : 0u);
            break;
        case ControlKind::Text:
            outcome = WriteText(*field, bound.edit->text().toLatin1().toStdString());
            break;
        case ControlKind::Ip: {
            uint32_t address = 0;
            if (!platform::ParseIpv4(bound.edit->text().trimmed().toStdString(), address)) {
                ShowBound(bound);  // not an address: show the stored one again
                return;
            }
            outcome = WriteAddress(*field, address);
            break;
        }
        case ControlKind::Hex: {
            bool ok = false;
            const uint32_t value = bound.edit->text().trimmed().toUInt(&ok, 16);
            if (!ok) {
                ShowBound(bound);  // nothing typed: show the stored value again
                return;
            }
            outcome = WriteField(*field, kWholeField, value);
            break;
        }
    }
    // A refused value is back in the image; show it again.
    if (outcome == WriteOutcome::Refused && binding.kind != ControlKind::Text) ShowBound(bound);
    UpdateBoundEnables();
    OnBoundFieldWritten(binding, outcome);
}

void CPropertyPageCfg::OnBoundFieldWritten(const FieldBinding& /*binding*/, WriteOutcome /*outcome*/) {}

}  // namespace zbrv
