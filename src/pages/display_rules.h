// What the display pages decide from the unit: which display-mode list and formats apply to
// its time source and product, when the time, date and time-zone lists mean anything to the
// unit, the product rules for colour and ring brightness, and the display test.
#pragma once
#include <string>

#include "pages/code_table.h"

namespace zbrv {

class CPropertyPageCfg;

// Which of the format lists the unit uses for a display showing `mode` with this time
// source; the time zone only counts while the real-time clock is on.
struct FormatEnables {
    bool time = false;
    bool date = false;
    bool timeZone = false;

    bool operator==(const FormatEnables&) const = default;
};
FormatEnables DisplayFormatEnables(int timeSource, int mode, bool realTimeOn);

namespace display {

// Facts the rules read from the page's Setup image.
int TimeSource(const CPropertyPageCfg& page);
int Product(const CPropertyPageCfg& page);
bool AutoBrightness(const CPropertyPageCfg& page);

// The static in front of the display-mode list: "Display 2" on a unit with two displays.
std::string DisplayCaption(const CPropertyPageCfg& page);
// "Minimum Bright:" while the unit regulates the brightness itself, else "Digits".
std::string BrightnessLabel(const CPropertyPageCfg& page);

// Display modes of CCfgDisplay and CCfgDisplay8 (and the older and HDMI pages, which store the
// same codes), and the code shown for a stored mode the list lacks.
CodeTable ModeList(const CPropertyPageCfg& page);
CodeTable ModeListHxr(const CPropertyPageCfg& page);
int ModeFallback(const CPropertyPageCfg& page);
CodeTable TimeList(const CPropertyPageCfg& page);
CodeTable TimeList8(const CPropertyPageCfg& page);
CodeTable TimeListHxr(const CPropertyPageCfg& page);

// The format lists of the page's own display (m_Display.disp[m_Idx]), by the mode selected.
bool TimeUsed(const CPropertyPageCfg& page);
bool DateUsed(const CPropertyPageCfg& page);
bool TimeZoneUsed(const CPropertyPageCfg& page);
// The timer units' mode list has one entry, and nothing to choose, with the KSB master source.
bool ModeChoosableHxr(const CPropertyPageCfg& page);

// Products whose displays have one fixed colour and no automatic brightness.
bool ColourChoosable(const CPropertyPageCfg& page);
// The ring around the digits: products with one, except the back of a double-sided unit.
bool RingShown(const CPropertyPageCfg& page);
bool RingUsed(const CPropertyPageCfg& page);
bool Never(const CPropertyPageCfg& page);

// The display test: the unit's own state (status m_Display byte 19 bit 0, when the section
// is long enough to hold it) and the command with the box's new state.
bool DisplaysInTest(const CPropertyPageCfg& page);
bool TestDisplays(CPropertyPageCfg& page, int on);

}  // namespace display
}  // namespace zbrv
