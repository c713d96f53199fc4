// The real-time clock page.
#include "pages/cfg_realtime.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "model/device.h"
#include "model/time_zones.h"
#include "model/value_lists_time.h"
#include "platform/clock.h"
#include "platform/ui_hooks.h"
#include "platform/wait.h"

namespace zbrv {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// The "[loc]" index in this path is the one the "loc" selector below chooses. The same bindings
// then address whichever local zone is selected.
constexpr const char* kReference = "m_Realtime.timezone.reference";
constexpr const char* kLocal = "m_Realtime.timezone.local[loc]";
constexpr const char* kEnableField = "m_Realtime.f1.b";
constexpr const char* kSetUtcCommand = "DoSetUtc(D,M,Y,h,m,s)";
// Firmware from 1.20 on can switch its real-time clock off; the zones then rest.
constexpr uint32_t kFirstSwitchableFirmware = 276;
// Units that take their time from NTP or KSB set their clocks themselves.
constexpr int kSourceNtp = 4;
constexpr int kSourceKsb = 5;

// A firmware word that cannot be read counts as 0, which makes the unit count as one whose clock
// cannot be switched off.
uint32_t FirmwareWord(const CPropertyPageCfg& page) { return page.FieldBits("m_Head.version").value_or(0); }
bool Switchable(const CPropertyPageCfg& page) { return FirmwareWord(page) >= kFirstSwitchableFirmware; }
// The zones are usable when the firmware cannot switch the clock off, or when bit 0 of
// m_Realtime.f1.b is set. For example, firmware word 275 always gives true, while word 276 with
// the bit clear gives false.
bool ZonesUsable(const CPropertyPageCfg& page) {
    return !Switchable(page) || page.FieldBits(kEnableField, Bit(0)).value_or(0) != 0;
}
// Reads bit 0 of the zone's own f1.b, the same bit the "Automatically set Daylight Saving Time"
// check binds.
bool DaylightOn(const CPropertyPageCfg& page, const char* zone) {
    return page.FieldBits(std::string(zone) + ".f1.b", Bit(0)).value_or(0) != 0;
}
bool ReferenceDaylight(const CPropertyPageCfg& page) { return ZonesUsable(page) && DaylightOn(page, kReference); }
bool LocalDaylight(const CPropertyPageCfg& page) { return ZonesUsable(page) && DaylightOn(page, kLocal); }
// The clock may be set unless the source is NTP (4) or KSB (5); a source that cannot be read
// counts as 0, which allows it.
bool ClockSettable(const CPropertyPageCfg& page) {
    const uint32_t source = page.FieldBits("m_System.timeSource").value_or(0);
    return source != kSourceNtp && source != kSourceKsb;
}

// For firmware below the first switchable word the check is both hidden and disabled, and
// ZonesUsable then treats the zones as always usable.
const FieldBinding kEnable = ShownIf(When(Check("Enable Real-Time", kEnableField, 0), &Switchable), &Switchable);
const FieldBinding kLocalSelector = Selector("Local Zone", "loc", lists::kLocalZones);

// The PC's UTC time split into the fields the unit takes.
struct UtcTime {
    int day, month, year, hour, minute, second, millisecond;
};

// Splits milliseconds since the Unix epoch, in UTC, into calendar fields; floor<days> keeps
// negative counts on the correct day. For example, 86 400 500 ms gives 2.1.1970 00:00:00 and 500
// ms.
UtcTime SplitUtc(int64_t utcMs) {
    using namespace std::chrono;
    const sys_time<milliseconds> at{milliseconds(utcMs)};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    return {static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(date.year()),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()),
            static_cast<int>(time.subseconds().count())};
}

}  // namespace

// The enable check and "Set Clock..." share the top line; the reference zone group comes first,
// then the local one.
CCfgRealtime::CCfgRealtime(QWidget* parent) : CPropertyPageCfg(tr("Real-Time"), parent) {
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(CreateBoundControl(kEnable));
    top->addStretch(1);
    m_SetClock = new QPushButton(tr("Set Clock..."), this);
    top->addWidget(m_SetClock);
    column->addLayout(top);
    column->addWidget(MakeZoneGroup(false));
    column->addWidget(MakeZoneGroup(true));
    column->addStretch(1);
    connect(m_SetClock, &QPushButton::clicked, this, [this] { SetClock(); });
}

QWidget* CCfgRealtime::MakeZoneGroup(bool local) {
    auto* group = new QGroupBox(local ? tr("Local Time Zone") : tr("Reference Time Zone"), this);
    auto* form = new QFormLayout(group);
    const char* zone = local ? kLocal : kReference;
    const EnableRule daylight = local ? &LocalDaylight : &ReferenceDaylight;
    // Keeps each full path in m_Paths and returns its c_str for a binding. A deque leaves earlier
    // strings in place as more are appended, so those pointers stay valid while the page lives.
    const auto field = [this, zone](const char* suffix) {
        m_Paths.push_back(std::string(zone) + "." + suffix);
        return m_Paths.back().c_str();
    };
    // One row of bound controls, placed in the group's form under `caption`.
    const auto row = [&](const char* caption, std::initializer_list<FieldBinding> bindings,
                         std::initializer_list<const char*> between = {}) {
        auto* line = new QHBoxLayout;
        // Separator texts go between controls: the nth text comes before the (n+1)th control, and
        // an empty text adds no label. So {"", ":"} puts nothing between sign and hours and ":"
        // between hours and minutes.
        auto text = between.begin();
        bool first = true;
        for (const FieldBinding& binding : bindings) {
            if (!first && text != between.end()) {
                if (**text) line->addWidget(new QLabel(QString::fromUtf8(*text), group));
                ++text;
            }
            QWidget* control = CreateBoundControl(binding, QString::fromUtf8(caption));
            control->setParent(group);
            line->addWidget(control);
            first = false;
        }
        line->addStretch(1);
        form->addRow(QString::fromUtf8(caption), line);
    };

    // Only the local group gets the selector, because its bindings go through the "[loc]" index.
    if (local) {
        QWidget* selector = CreateBoundControl(kLocalSelector);
        selector->setParent(group);
        form->addRow(tr("Zone:"), selector);
    }
    // This list is not bound to a field. Each item carries its rule number as data, and choosing
    // one goes through ChooseZone.
    auto* zones = new QComboBox(group);
    for (const ZoneListEntry& entry : ZoneList())
        zones->addItem(QString::fromUtf8(entry.text.data(), static_cast<int>(entry.text.size())),
                       static_cast<int>(entry.rule));
    zones->setObjectName(QString::fromUtf8(zone));
    m_Zones[local ? 1 : 0] = zones;
    form->addRow(tr("Time Zone:"), zones);
    // activated fires only on a user's choice, not on setCurrentIndex, so MatchZoneLists can
    // select entries without writing anything to the unit.
    connect(zones, &QComboBox::activated, this, [this, local](int index) { ChooseZone(local, index); });

    row("Offset from UTC:",
        {When(Combo("Sign", field("offsetFromUtc.f1.b"), Bit(0), lists::kZoneSign), &ZonesUsable),
         When(Spin("Hours", field("offsetFromUtc.f2.b"), Bits(0, 4), 0, 23), &ZonesUsable),
         When(Spin("Minutes", field("offsetFromUtc.f1.b"), Bits(1, 6), 0, 59), &ZonesUsable)},
        {"", ":"});
    {
        QWidget* check =
            CreateBoundControl(When(Check("Automatically set Daylight Saving Time", field("f1.b"), 0), &ZonesUsable));
        check->setParent(group);
        form->addRow(check);
    }
    // The DST controls follow the daylight rule, so they are disabled both when the zones are
    // unusable and when automatic daylight saving is off.
    row("DST Bias:",
        {When(Combo("DST Sign", field("dstOffset.f1.b"), Bit(0), lists::kZoneSign), daylight),
         When(Spin("DST Hours", field("dstOffset.f2.b"), Bits(0, 4), 0, 23), daylight),
         When(Spin("DST Minutes", field("dstOffset.f1.b"), Bits(1, 6), 0, 59), daylight)},
        {"", ":"});
    // Both changes share one layout. f1 holds the week in bits 0–2 and the hour in 3–7, f2 the day
    // in 0–2 and the month in 3–6, and f3 the minute in 0–5.
    for (const char* change : {"dstStart", "dstEnd"}) {
        const std::string prefix = std::string(change) + ".";
        const std::string f1 = prefix + "f1.b", f2 = prefix + "f2.b", f3 = prefix + "f3.b";
        row(change == std::string("dstStart") ? "DST Start:" : "DST End:",
            {When(Combo("Week", field(f1.c_str()), Bits(0, 2), lists::kZoneWeek), daylight),
             When(Combo("Day", field(f2.c_str()), Bits(0, 2), lists::kZoneDay), daylight),
             When(Combo("Month", field(f2.c_str()), Bits(3, 6), lists::kZoneMonth), daylight),
             When(Spin("Hour", field(f1.c_str()), Bits(3, 7), 0, 23), daylight),
             When(Spin("Minute", field(f3.c_str()), Bits(0, 5), 0, 59), daylight)},
            {"", "of", "at", ":"});
    }
    return group;
}

bool CCfgRealtime::ReadFromUnit() { return ReadSections({SetupSection::Realtime}); }

void CCfgRealtime::ShowValues() {
    ShowBoundValues();
    // Hidden when the unit's source is NTP or KSB, which set the clock themselves.
    m_SetClock->setVisible(ClockSettable(*this));
    OfferUnitCommand(m_SetClock);
    // A LAN unit does not take "DoSetUtc": its command goes over USB only.
    const Device* device = GetDevice();
    // Because this comes after OfferUnitCommand, a LAN unit's button ends up disabled whatever
    // that call set.
    if (device && device->IsEthernet()) {
        m_SetClock->setEnabled(false);
        m_SetClock->setToolTip(QString::fromUtf8(kSetClockNeedsUsbTip));
    }
    MatchZoneLists();
    UpdateZoneEnables();
}

// For each zone, copies its record from the image at the field's offset and selects the list entry
// whose rule it matches. A zone without a field, or a page without an image, is skipped.
void CCfgRealtime::MatchZoneLists() {
    const char* zones[] = {kReference, kLocal};
    for (int i = 0; i < 2; ++i) {
        const std::optional<FieldRef> field = Field(zones[i]);
        const SetupImageBytes* image = Image();
        if (!field || !image) continue;
        ZoneRecord record{};
        std::copy_n(image->begin() + field->imageOffset, record.size(), record.begin());
        // A record that follows no named zone leaves the list as it was.
        const int rule = MatchZone(record);
        const int index = rule < 0 ? -1 : ZoneListIndexOfRule(rule);
        // A negative index, whether from no matching rule or from a rule missing in the list,
        // leaves the current selection.
        if (index >= 0) m_Zones[i]->setCurrentIndex(index);
    }
}

void CCfgRealtime::UpdateZoneEnables() {
    // Uses the same rule as the bound offset controls, so the lists switch on and off together
    // with them.
    for (QComboBox* zones : m_Zones) zones->setEnabled(ZonesUsable(*this));
}

// Any bound write can change a zone record or the enable bit, so the lists are matched and enabled
// again after each one.
void CCfgRealtime::OnBoundFieldWritten(const FieldBinding& /*binding*/, WriteOutcome /*outcome*/) {
    MatchZoneLists();
    UpdateZoneEnables();
}

void CCfgRealtime::ChooseZone(bool local, int listIndex) {
    const std::optional<FieldRef> field = Field(local ? kLocal : kReference);
    const SetupImageBytes* image = Image();
    // A page without a field or image, or an index outside the zone list, writes nothing.
    if (!field || !image || listIndex < 0 || listIndex >= static_cast<int>(kZoneListSize)) return;
    // Starting from the current record keeps the fields BuildZoneRecord leaves alone.
    ZoneRecord record{};
    std::copy_n(image->begin() + field->imageOffset, record.size(), record.begin());
    // A heading builds nothing and leaves the record as far as it got; it is written all the
    // same, so the unit holds what the page shows.
    (void)BuildZoneRecord(ZoneList()[static_cast<size_t>(listIndex)].rule, record);
    (void)WriteBlock(*field, record);
    // Shows the new record's offset and DST fields in the bound controls.
    ShowBoundValues();
    UpdateZoneEnables();
}

void CCfgRealtime::SetClock() {
    Device* device = GetDevice();
    if (!device) return;
    // Without a device, or if the question is not answered with OK, nothing is sent.
    if (platform::ShowMessage("Click 'OK' to set the display clock.", MessageIcon::Question,
                              MessageButtons::OkCancel) != MessageResult::Ok)
        return;
    UtcTime at{};
    bool sent = false;
    {
        // The wait cursor covers the waiting and the send, and is gone before any message box
        // appears.
        const platform::WaitCursor wait;
        platform::Clock& clock = platform::CurrentClock();
        // The unit takes whole seconds: send close to the start of the next one, and never
        // across a minute's end, whose carry the command cannot express.
        at = SplitUtc(clock.UtcMs());
        // Skipping second 59 keeps the increment below 60, and the 960 ms limit keeps 960 −
        // millisecond from going negative. For example, at 10:15:42.300 the loop does not wait;
        // second 43 is sent after 660 ms, at about 42.960.
        while (at.second == 59 || at.millisecond > 960) {
            platform::WaitPumping(100);
            at = SplitUtc(clock.UtcMs());
        }
        ++at.second;
        platform::WaitPumping(static_cast<uint32_t>(960 - at.millisecond));
        sent = device->DoSetUtc(static_cast<uint8_t>(at.day), static_cast<uint8_t>(at.month),
                                static_cast<uint16_t>(at.year), static_cast<uint8_t>(at.hour),
                                static_cast<uint8_t>(at.minute), static_cast<uint8_t>(at.second));
    }
    // When CommandSent reports failure, no confirmation is shown.
    if (!CommandSent(kSetUtcCommand, sent)) return;
    char text[96];
    // Reports the values that were sent, that is the next second, not the PC time at the click.
    std::snprintf(text, sizeof text, "Clock set to:\n\n%02i.%02i.%04i\n%02i:%02i:%02i UTC", at.day, at.month, at.year,
                  at.hour, at.minute, at.second);
    platform::ShowMessage(text, MessageIcon::Information);
}

}  // namespace zbrv
