// The display pages' rules, from the unit's time source, product and display index.
#include "pages/display_rules.h"

#include "model/device.h"
#include "model/product_table.h"
#include "model/status_layout.h"
#include "model/value_lists.h"
#include "pages/property_page_cfg.h"

namespace zbrv {
namespace {

// Display-mode codes the format rules single out.
constexpr int kModeLocal = 15;  // the unit's own clock, formatted by the unit
constexpr int kModeDate = 7;
constexpr int kModeUser = 12;  // user bits (LTC) or the status telegram (serial)
constexpr int kModeOpt16Time = 8;
constexpr int kModeOpt16Date = 9;

// The status m_Display section reports the test state in byte 19 once it is this long.
constexpr uint8_t kStatusDisplayWithTest = 122;
constexpr size_t kStatusDisplayTestByte = 19;

constexpr const char* kModeField = "m_Display.disp[m_Idx].f2.b";
constexpr BitGroup kModeBits{0, 4, {}};

}  // namespace

FormatEnables DisplayFormatEnables(int timeSource, int mode, bool realTimeOn) {
    FormatEnables on;
    if (mode == kModeLocal) return on;
    bool zoneBlocked = false;
    switch (timeSource) {
        case 1:   // LTC
        case 2:   // serial telegram
        case 11:  // ST2110-40
            if (mode == kModeDate)
                on.date = true;
            else if (mode != kModeUser)
                on.time = true;
            break;
        case 4:  // NTP; the LTC time of option 16 comes in the time code's own time zone
            if (mode == kModeDate) {
                on.date = true;
            } else {
                on.time = true;
                zoneBlocked = mode == kModeOpt16Time || mode == kModeOpt16Date;
            }
            break;
        case 7:  // IRIG-B
            if (mode == kModeDate)
                on.date = true;
            else
                on.time = true;
            break;
        case 12:  // Art-Net
            on.time = true;
            break;
        default:  // KSB and the rest: the source delivers the shown text already formatted
            break;
    }
    on.timeZone = (on.time || on.date) && realTimeOn && !zoneBlocked;
    return on;
}

namespace display {
namespace {

bool InClass(const CPropertyPageCfg& page, ProductClass productClass) {
    return InProductClass(Product(page), productClass);
}

// The mode as the list shows it (a stored code the list lacks shows its fallback), else as stored.
int SelectedMode(const CPropertyPageCfg& page) {
    if (const auto* list = qobject_cast<const CComboBoxTab*>(page.BoundWidget(kModeField, kModeBits))) {
        const int code = list->SelectedCode();
        if (code >= 0) return code;
    }
    return static_cast<int>(page.FieldBits(kModeField, kModeBits).value_or(0));
}

FormatEnables Enables(const CPropertyPageCfg& page) {
    const bool realTime = page.FieldBits("m_Realtime.f1.b", BitGroup{0, 1, {}}).value_or(0) != 0;
    return DisplayFormatEnables(TimeSource(page), SelectedMode(page), realTime);
}

}  // namespace

int TimeSource(const CPropertyPageCfg& page) {
    return static_cast<int>(page.FieldBits("m_System.timeSource").value_or(0));
}

int Product(const CPropertyPageCfg& page) { return static_cast<int>(page.FieldBits("m_Konst.product").value_or(0)); }

bool AutoBrightness(const CPropertyPageCfg& page) {
    return page.FieldBits("m_Display.disp[m_Idx].f4.b", BitGroup{0, 1, {}}).value_or(0) != 0;
}

std::string DisplayCaption(const CPropertyPageCfg& page) {
    if (!InClass(page, ProductClass::TwoDisplays)) return "Display";
    return "Display " + std::to_string(page.DisplayIndex() + 1);
}

std::string BrightnessLabel(const CPropertyPageCfg& page) {
    return AutoBrightness(page) ? "Minimum Bright:" : "Digits";
}

CodeTable ModeList(const CPropertyPageCfg& page) {
    return lists::DisplayModeList(TimeSource(page), InClass(page, ProductClass::AnalogClock));
}

CodeTable ModeListHxr(const CPropertyPageCfg& page) { return lists::DisplayModeListHxr(TimeSource(page)); }

int ModeFallback(const CPropertyPageCfg& page) { return lists::DisplayModeFallback(TimeSource(page)); }

CodeTable TimeList(const CPropertyPageCfg& page) { return lists::TimeFormatList(TimeSource(page), false); }
CodeTable TimeList8(const CPropertyPageCfg& page) { return lists::TimeFormatList(TimeSource(page), true); }
CodeTable TimeListHxr(const CPropertyPageCfg& page) { return lists::TimeFormatListHxr(TimeSource(page)); }

bool TimeUsed(const CPropertyPageCfg& page) { return Enables(page).time; }
bool DateUsed(const CPropertyPageCfg& page) { return Enables(page).date; }
bool TimeZoneUsed(const CPropertyPageCfg& page) { return Enables(page).timeZone; }

bool ModeChoosableHxr(const CPropertyPageCfg& page) { return TimeSource(page) != 10; }

bool ColourChoosable(const CPropertyPageCfg& page) { return !InClass(page, ProductClass::FixedColor); }

bool RingShown(const CPropertyPageCfg& page) {
    return !(InClass(page, ProductClass::DoubleSided) && page.DisplayIndex() == 1);
}

bool RingUsed(const CPropertyPageCfg& page) { return InClass(page, ProductClass::RingDisplay) && RingShown(page); }

bool Never(const CPropertyPageCfg& /*page*/) { return false; }

bool DisplaysInTest(const CPropertyPageCfg& page) {
    return page.StatusByte(StatusSection::Display, 0) >= kStatusDisplayWithTest &&
           (page.StatusByte(StatusSection::Display, kStatusDisplayTestByte) & 1) != 0;
}

bool TestDisplays(CPropertyPageCfg& page, int on) {
    Device* device = page.GetDevice();
    return device && device->DoTestroutine(on ? 1 : 0);
}

}  // namespace display
}  // namespace zbrv
