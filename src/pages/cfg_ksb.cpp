// The KSB master pages as declarations, and the time-zone controls of the master's items.
#include "pages/cfg_ksb.h"

#include <algorithm>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include "model/device.h"
#include "model/product_table.h"
#include "model/time_zones.h"
#include "model/value_lists.h"
#include "model/value_lists_ksb.h"
#include "pages/code_table.h"
#include "pages/spoken_name.h"

namespace zbrv {
namespace {

constexpr SetupSection kKsbReads[] = {SetupSection::KsbMaster};

constexpr const char* kTimecodeField = "m_KsbMaster.tc";
constexpr int kTimecodeLtc = 3;

// The "LTC" time code is offered to units that take LTC in (or make it); a unit that holds it
// already keeps seeing it.
CodeTable TimecodeList(const CPropertyPageCfg& page) {
    Device* device = page.GetDevice();
    const int product = device ? device->ProductCode() : -1;
    const bool ltc = InProductClass(product, ProductClass::LtcInput) ||
                     InProductClass(product, ProductClass::Generator) ||
                     page.FieldBits(kTimecodeField).value_or(0) == kTimecodeLtc;
    return ltc ? lists::kKsbTimecode : lists::kKsbTimecodeNoLtc;
}

const FieldBinding kKsbControls[] = {
    Combo("Main 1", "m_KsbMaster.main[0]", kWholeField, lists::kKsbMainSource),
    Combo("Main 2", "m_KsbMaster.main[1]", kWholeField, lists::kKsbMainSource),
    Combo("Main 3", "m_KsbMaster.main[2]", kWholeField, lists::kKsbMainSource),
    Combo("Frame Rate", "m_KsbMaster.rate", kWholeField, lists::kKsbRate),
    Combo("Timecode", kTimecodeField, kWholeField, &TimecodeList),
};
const PageDeclaration kKsb{"KSB", kKsbReads, kKsbControls};

constexpr const char* kItemF1 = "m_KsbMaster.item[ksbgItem].f1.b";
constexpr const char* kItemFlags = "m_KsbMaster.item[ksbgItem].mflags.b";
constexpr const char* kItemF2 = "m_KsbMaster.item[ksbgItem].f2.b";
constexpr const char* kItemOffset = "m_KsbMaster.item[ksbgItem].offset.l";
constexpr const char* kItemZone = "m_KsbMaster.tz[ksbgItem]";
// Hours, minutes, seconds, frames.
constexpr uint8_t kOffsetCaps[] = {23, 59, 59, 29};

int Item(const CPropertyPageCfg& page) { return page.Index("ksbgItem").value_or(0); }
// The timers count and switch; the time, date and time-code items only show.
bool IsTimer(const CPropertyPageCfg& page) { return Item(page) < lists::kKsbItemTime; }
bool ChangesColour(const CPropertyPageCfg& page) { return Item(page) != lists::kKsbItemDate; }
CodeTable FormatList(const CPropertyPageCfg& page) { return lists::KsbFormatList(Item(page)); }

const FieldBinding kKsbMasterControls[] = {
    Selector("Timer", "ksbgItem", lists::kKsbItems),
    Combo("Format", kItemF1, Bits(0, 3), &FormatList),
    Combo("Delimiter", kItemFlags, Bits(2, 3), lists::kKsbDelimiter),
    Combo("Color", kItemF1, Bits(4, 5), lists::kKsbColour),
    When(Combo("Mode:", kItemF2, Bits(5, 7), lists::kKsbColourChange), &ChangesColour),
    When(Combo("Second Color", kItemF1, Bits(6, 7), lists::kKsbColour), &ChangesColour),
    When(Check("Flash if negative", kItemFlags, 4), &IsTimer),
    When(Check("Leading zeros at zero", kItemFlags, 5), &IsTimer),
    When(Check("Down counter overflow to negative", kItemFlags, 6), &IsTimer),
    Check("Leading zeros", kItemFlags, 7),
    When(Combo("Mode", kItemF2, Bits(0, 3), lists::kKsbFunction), &IsTimer),
    When(Bcd("Offset", kItemOffset, kOffsetCaps), &IsTimer),
};
const PageDeclaration kKsbMaster{"Timer", kKsbReads, kKsbMasterControls};

}  // namespace

// One control of the item's time-zone record: a list or a number in `bits` of the byte
// `suffix`, or the daylight-saving switch. `row` groups the controls of one form row.
struct CCfgKsbMaster::ZoneField {
    const char* row;
    const char* part;  // what the control holds of the row, said after the row's caption
    const char* suffix;
    BitGroup bits;
    CodeTable list;  // empty: a number 0..high (a check box when high is 0)
    int high;
    bool daylight;  // usable only while the record's daylight-saving rule applies
};

namespace {

constexpr const char* kDaylightRow = "";
using ZoneField = CCfgKsbMaster::ZoneField;
#define ZBRV_ZONE_CHANGE(row, prefix)                                                    \
    ZoneField{row, "Week", prefix ".f1.b", Bits(0, 2), lists::kZoneWeek, 0, true},       \
        ZoneField{row, "Day", prefix ".f2.b", Bits(0, 2), lists::kZoneDay, 0, true},     \
        ZoneField{row, "Month", prefix ".f2.b", Bits(3, 6), lists::kZoneMonth, 0, true}, \
        ZoneField{row, "Hour", prefix ".f1.b", Bits(3, 7), {}, 23, true}, ZoneField {    \
        row, "Minute", prefix ".f3.b", Bits(0, 5), {}, 59, true                          \
    }
const ZoneField kZoneFields[] = {
    {"Offset from UTC", "Sign", "offsetFromUtc.f1.b", Bit(0), lists::kZoneSign, 0, false},
    {"Offset from UTC", "Hours", "offsetFromUtc.f2.b", Bits(0, 4), {}, 23, false},
    {"Offset from UTC", "Minutes", "offsetFromUtc.f1.b", Bits(1, 6), {}, 59, false},
    {kDaylightRow, "", "f1.b", Bit(0), {}, 0, false},
    {"DST Bias", "Sign", "dstOffset.f1.b", Bit(0), lists::kZoneSign, 0, true},
    {"DST Bias", "Hours", "dstOffset.f2.b", Bits(0, 4), {}, 23, true},
    {"DST Bias", "Minutes", "dstOffset.f1.b", Bits(1, 6), {}, 59, true},
    ZBRV_ZONE_CHANGE("DST Start", "dstStart"),
    ZBRV_ZONE_CHANGE("DST End", "dstEnd"),
};
#undef ZBRV_ZONE_CHANGE

std::string ZonePath(const ZoneField& field) { return std::string(kItemZone) + "." + field.suffix; }

}  // namespace

CCfgKsb::CCfgKsb(QWidget* parent) : CDeclaredPage(kKsb, parent) {}

CCfgKsbMaster::CCfgKsbMaster(QWidget* parent) : CDeclaredPage(kKsbMaster, parent) { AddZoneGroup(); }

// The zone controls are the page's own: the Date and Timecode items own no record, so they
// are not declared controls that every item would have to resolve.
void CCfgKsbMaster::AddZoneGroup() {
    m_ZoneGroup = new QGroupBox(QStringLiteral("Time Zone"), this);
    auto* form = new QFormLayout(m_ZoneGroup);
    m_ZoneList = new CComboBoxTab(m_ZoneGroup);
    m_ZoneList->setObjectName(QStringLiteral("zone"));
    std::vector<CodeEntry> zones;
    const auto list = zbrv::ZoneList();
    for (size_t i = 0; i < list.size(); ++i) {
        m_ZoneCaptions.emplace_back(list[i].text);
        zones.push_back({static_cast<int>(i), m_ZoneCaptions.back().c_str()});
    }
    m_ZoneList->SetTable(zones);
    form->addRow(QStringLiteral("Zone"), m_ZoneList);
    // The list keeps the zone of the previous item when this item's record matches none;
    // picking that zone for this item is a choice all the same.
    connect(m_ZoneList, &QComboBox::activated, this, [this] { OnZoneChosen(); });

    QHBoxLayout* row = nullptr;
    const char* rowName = nullptr;
    for (const ZoneField& field : kZoneFields) {
        QWidget* control = nullptr;
        if (!field.list.empty()) {
            auto* combo = new CComboBoxTab(m_ZoneGroup);
            combo->SetTable(field.list);
            connect(combo, &QComboBox::activated, this, [this, &field] { OnZoneFieldChanged(field); });
            control = combo;
        } else if (field.high == 0) {
            auto* check = new QCheckBox(QStringLiteral("Automatically set Daylight Saving Time"), m_ZoneGroup);
            connect(check, &QCheckBox::toggled, this, [this, &field] { OnZoneFieldChanged(field); });
            control = check;
        } else {
            auto* spin = new QSpinBox(m_ZoneGroup);
            spin->setRange(0, field.high);
            spin->setKeyboardTracking(false);
            connect(spin, &QSpinBox::valueChanged, this, [this, &field] { OnZoneFieldChanged(field); });
            control = spin;
        }
        control->setObjectName(QString::fromUtf8(field.suffix));
        if (field.daylight) m_DaylightControls.push_back(control);
        m_ZoneFields.emplace_back(&field, control);
        if (*field.row == '\0') {
            form->addRow(control);
            rowName = nullptr;
            continue;
        }
        if (!rowName || std::string_view(rowName) != field.row) {
            auto* holder = new QWidget(m_ZoneGroup);
            if (row) row->addStretch(1);  // the controls keep their own width
            row = new QHBoxLayout(holder);
            row->setContentsMargins(0, 0, 0, 0);
            form->addRow(QString::fromUtf8(field.row), holder);
            rowName = field.row;
        }
        // Hours and minutes read as a time.
        if (row->count() > 0 && qobject_cast<QSpinBox*>(control) &&
            qobject_cast<QSpinBox*>(row->itemAt(row->count() - 1)->widget()))
            row->addWidget(new QLabel(QStringLiteral(":"), m_ZoneGroup));
        row->addWidget(control);
        // The row's caption names the row; each control is said with its part of it.
        SetSpokenName(control, SpokenName({QString::fromUtf8(field.row), QString::fromUtf8(field.part)}));
    }
    if (row) row->addStretch(1);
    Form()->addRow(m_ZoneGroup);
}

QWidget* CCfgKsbMaster::ZoneControl(std::string_view suffix, const BitGroup& bits) const {
    for (const auto& [field, control] : m_ZoneFields) {
        if (suffix == field->suffix && SameBits(bits, field->bits)) return control;
    }
    return nullptr;
}

bool CCfgKsbMaster::ItemHasZone() const { return Index("ksbgItem").value_or(0) < lists::kKsbItemsWithZone; }

void CCfgKsbMaster::ShowValues() {
    CDeclaredPage::ShowValues();
    ShowZone();
}

void CCfgKsbMaster::ShowZone() {
    const bool hasZone = ItemHasZone();
    m_ZoneGroup->setVisible(hasZone);
    if (!hasZone) return;
    for (const auto& [field, control] : m_ZoneFields) {
        const int value = static_cast<int>(FieldBits(ZonePath(*field), field->bits).value_or(0));
        const QSignalBlocker blocker(control);
        if (auto* combo = qobject_cast<CComboBoxTab*>(control)) {
            combo->ShowCode(value);
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            check->setChecked(value != 0);
        } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            spin->setValue(value);  // shown within its range; nothing is written
        }
    }
    const bool daylight = FieldBits(std::string(kItemZone) + ".f1.b", Bit(0)).value_or(0) != 0;
    for (QWidget* control : m_DaylightControls) control->setEnabled(daylight);
    SelectMatchingZone();
}

// The named zone whose rule the record follows; the list keeps its entry when none does.
void CCfgKsbMaster::SelectMatchingZone() {
    const std::optional<FieldRef> zone = Field(kItemZone);
    const SetupImageBytes* image = Image();
    if (!zone || !image || zone->width != kZoneRecordSize) return;
    ZoneRecord record{};
    std::copy_n(image->begin() + zone->imageOffset, kZoneRecordSize, record.begin());
    const int entry = ZoneListIndexOfRule(MatchZone(record));
    if (entry >= 0) m_ZoneList->ShowCode(entry);
}

void CCfgKsbMaster::OnZoneChosen() {
    const int entry = m_ZoneList->SelectedCode();
    const std::optional<FieldRef> zone = Field(kItemZone);
    const SetupImageBytes* image = Image();
    if (entry < 0 || !zone || !image || !ItemHasZone()) return;
    const int rule = zbrv::ZoneList()[static_cast<size_t>(entry)].rule;
    ZoneRecord record{};
    std::copy_n(image->begin() + zone->imageOffset, kZoneRecordSize, record.begin());
    // A heading names no zone: its rule builds no record, and nothing is written.
    if (BuildZoneRecord(rule, record)) (void)WriteBlock(*zone, record);
    ShowZone();
}

void CCfgKsbMaster::OnZoneFieldChanged(const ZoneField& field) {
    QWidget* control = ZoneControl(field.suffix, field.bits);
    uint32_t value = 0;
    if (auto* combo = qobject_cast<CComboBoxTab*>(control)) {
        if (combo->SelectedCode() < 0) return;
        value = static_cast<uint32_t>(combo->SelectedCode());
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        value = check->isChecked() ? 1u : 0u;
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        value = static_cast<uint32_t>(spin->value());
    }
    (void)WriteField(ZonePath(field), field.bits, value);
    ShowZone();  // a refused value is back in the image; the named zone follows the record
}

}  // namespace zbrv
