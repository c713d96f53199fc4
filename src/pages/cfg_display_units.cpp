// The display pages of particular units: the timer units' display (CCfgDisplayHxr), the HDMI
// controller (CCfgDisplayHdmi), the KSB identification display (CCfgDisplayId) and the tally
// lamp (CCfgTally).
#include <QFormLayout>

#include "model/value_lists.h"
#include "pages/cfg_display.h"
#include "pages/display_rules.h"

namespace zbrv {
namespace {

// The flag bytes of the display entry chosen by the page's m_Idx; several controls share each one,
// each on its own bit range: in f1, brightness uses bits 0–3, color 4–5 and delimiter 6–7.
constexpr const char* kF1 = "m_Display.disp[m_Idx].f1.b";
constexpr const char* kF2 = "m_Display.disp[m_Idx].f2.b";
constexpr const char* kF3 = "m_Display.disp[m_Idx].f3.b";
// Range of every brightness spin in this file (digits, backlight, tally), each in a 4-bit nibble
// that could hold 0 to 15.
constexpr int kBrightnessLow = 1;
constexpr int kBrightnessHigh = 7;

// Used only by the timer units' page, as its "Test" group.
const FieldBinding kTest[] = {
    CommandCheck("Test Displays", "DoTestroutine(test)", &display::TestDisplays, &display::DisplaysInTest),
};

// ---------------------------------------------------------------------------------------
// Timer units

constexpr SetupSection kHxrReads[] = {SetupSection::System, SetupSection::Konst, SetupSection::Display,
                                      SetupSection::Keybd, SetupSection::Realtime};
// Only the timer units' page reads a status section; the other three constructors pass an empty
// list.
constexpr StatusSection kHxrStatus[] = {StatusSection::Display};

// Gate for the Hours and Minutes spins: bit 0 of the same byte the "Screen Saver" box writes. A
// field that cannot be read counts as 0, so the two spins then follow the "off" case.
bool ScreenSaverOn(const CPropertyPageCfg& page) {
    return page.FieldBits("m_Keybd.text.scr.f1.b", Bit(0)).value_or(0) != 0;
}

// Time, date and time zone share f3 on bits 2–4, 5–7 and 0–1, so none of them overwrites another;
// each is gated by its own display:: rule.
const FieldBinding kHxrContent[] = {
    When(Fallback(Labelled(Combo("Display", kF2, Bits(0, 3), &display::ModeListHxr), &display::DisplayCaption),
                  &display::ModeFallback),
         &display::ModeChoosableHxr),
    When(Combo("Time", kF3, Bits(2, 4), &display::TimeListHxr), &display::TimeUsed),
    When(Combo("Date", kF3, Bits(5, 7), lists::kDateFormat), &display::DateUsed),
    When(Combo("Time Zone", kF3, Bits(0, 1), lists::kTimeZone), &display::TimeZoneUsed),
};
// The low nibble of f1, limited to kBrightnessLow..kBrightnessHigh.
const FieldBinding kHxrBrightness[] = {
    Spin("Digits", kF1, Bits(0, 3), kBrightnessLow, kBrightnessHigh),
};
// Color sits in bits 4–5 and delimiter in 6–7, the upper half of f1 above the brightness nibble;
// color is gated by display::ColourChoosable.
const FieldBinding kHxrAppearance[] = {
    When(Combo("Color", kF1, Bits(4, 5), lists::kColour), &display::ColourChoosable),
    Combo("Delimiter", kF1, Bits(6, 7), lists::kDelimiter),
};
// The keyboard's text mode and LED setting have no captions of their own; the numbers are
// shown as the unit keeps them.
const FieldBinding kHxrKeyboard[] = {
    Spin("Text Mode", "m_Keybd.text.f1.b", Bits(0, 3), 0, 15),
    Spin("LED", "m_Keybd.leds.b", Bits(0, 2), 0, 7),
};
// Hours (0–99) and minutes (0–59) take whole bytes and apply only while bit 0 of the flag byte is
// set.
const FieldBinding kHxrScreenSaver[] = {
    Check("Screen Saver", "m_Keybd.text.scr.f1.b", 0),
    When(Spin("Hours", "m_Keybd.text.scr.hours", kWholeField, 0, 99), &ScreenSaverOn),
    When(Spin("Minutes", "m_Keybd.text.scr.minutes", kWholeField, 0, 59), &ScreenSaverOn),
};

// ---------------------------------------------------------------------------------------
// HDMI controller

constexpr SetupSection kHdmiReads[] = {SetupSection::System, SetupSection::Konst, SetupSection::Display,
                                       SetupSection::Hdmi};

// The font code fills the whole byte and is picked from lists::kHdmiFont.
const FieldBinding kHdmiFont[] = {
    Combo("Font", "m_Hdmi.font", kWholeField, lists::kHdmiFont),
};
// Four color pickers: background, then red, yellow and green.
const FieldBinding kHdmiColours[] = {
    Colour("BG:", "m_Hdmi.background"),
    Colour("R:", "m_Hdmi.red"),
    Colour("Y:", "m_Hdmi.yellow"),
    Colour("G:", "m_Hdmi.green"),
};
// Each window shows one display entry of the same number, at its place and size on the screen.
#define ZBRV_HDMI_WINDOW(n)                                                                                            \
    Fallback(Combo("Display", "m_Display.disp[" #n "].f2.b", Bits(0, 3), &display::ModeList), &display::ModeFallback), \
        Combo("Delimiter", "m_Display.disp[" #n "].f1.b", Bits(6, 7), lists::kHdmiDelimiter),                          \
        Spin("X", "m_Hdmi.disp[" #n "].pos.x", kWholeField, 0, 255),                                                   \
        Spin("Y", "m_Hdmi.disp[" #n "].pos.y", kWholeField, 0, 255),                                                   \
        Spin("Size", "m_Hdmi.disp[" #n "].size", kWholeField, 0, 255)
// Ten windows of five bindings each, 50 in all, in window order. Unlike the other pages they use
// fixed entry numbers 0 to 9, not m_Idx, and the mode list is display::ModeList, not the timer
// units' list.
const FieldBinding kHdmiWindows[] = {ZBRV_HDMI_WINDOW(0), ZBRV_HDMI_WINDOW(1), ZBRV_HDMI_WINDOW(2), ZBRV_HDMI_WINDOW(3),
                                     ZBRV_HDMI_WINDOW(4), ZBRV_HDMI_WINDOW(5), ZBRV_HDMI_WINDOW(6), ZBRV_HDMI_WINDOW(7),
                                     ZBRV_HDMI_WINDOW(8), ZBRV_HDMI_WINDOW(9)};
#undef ZBRV_HDMI_WINDOW
// One heading for each of the five bindings a window contributes, in the macro's order.
constexpr const char* kHdmiHeadings[] = {"Display", "Delimiter", "X", "Y", "Size"};
// One row name for each ZBRV_HDMI_WINDOW entry, 0 to 9 shown as 1 to 10.
constexpr const char* kHdmiWindowNames[] = {"Window 1", "Window 2", "Window 3", "Window 4", "Window 5",
                                            "Window 6", "Window 7", "Window 8", "Window 9", "Window 10"};

// ---------------------------------------------------------------------------------------
// KSB identification display: display entries 1 to 7

constexpr SetupSection kIdReads[] = {SetupSection::System, SetupSection::Konst, SetupSection::Display};

// Three bindings per entry, with the same bit layout as the timer page: mode in f2 bits 0–3, color
// in f1 bits 4–5, delimiter in f1 bits 6–7.
#define ZBRV_ID_ELEMENT(n)                                                                       \
    Fallback(Combo("Display", "m_Display.disp[" #n "].f2.b", Bits(0, 3), &display::ModeListHxr), \
             &display::ModeFallback),                                                            \
        Combo("Color", "m_Display.disp[" #n "].f1.b", Bits(4, 5), lists::kColour),               \
        Combo("Delimiter", "m_Display.disp[" #n "].f1.b", Bits(6, 7), lists::kDelimiter)
// Entries 1 to 7, so 21 bindings; entry 0 does not appear in this table.
const FieldBinding kIdElements[] = {ZBRV_ID_ELEMENT(1), ZBRV_ID_ELEMENT(2), ZBRV_ID_ELEMENT(3), ZBRV_ID_ELEMENT(4),
                                    ZBRV_ID_ELEMENT(5), ZBRV_ID_ELEMENT(6), ZBRV_ID_ELEMENT(7)};
#undef ZBRV_ID_ELEMENT
// Three headings, matching the three bindings each element contributes.
constexpr const char* kIdHeadings[] = {"Display", "Color", "Delimiter"};
// Seven row names for entries 1 to 7.
constexpr const char* kIdElementNames[] = {"Element 1", "Element 2", "Element 3", "Element 4",
                                           "Element 5", "Element 6", "Element 7"};
// The backlight of the whole identification display lives in the brightness nibble of entry 3.
const FieldBinding kIdBacklight[] = {
    Spin("Backlight", "m_Display.disp[3].f1.b", Bits(0, 3), kBrightnessLow, kBrightnessHigh),
};

// ---------------------------------------------------------------------------------------
// Tally lamp

constexpr SetupSection kTallyReads[] = {SetupSection::Display};

// f6 holds the mode in its low nibble and the second setting in its high nibble; the color takes
// the high nibble of f5.
const FieldBinding kTallyLamp[] = {
    Combo("Mode", "m_Display.disp[m_Idx].f6.b", Bits(0, 3), lists::kTallyOff),
    Combo("Color", "m_Display.disp[m_Idx].f5.b", Bits(4, 7), lists::kTallyColour),
    // A setting without captions of its own: the number as the unit keeps it.
    Spin("Second Setting", "m_Display.disp[m_Idx].f6.b", Bits(4, 7), 0, 15),
};
// The same brightness nibble of f1 as on the timer page, for the entry at m_Idx.
const FieldBinding kTallyBrightness[] = {
    Spin("Tally", kF1, Bits(0, 3), kBrightnessLow, kBrightnessHigh),
};

}  // namespace

// Six groups in three rows of two, each placed by its two leading numbers.
CCfgDisplayHxr::CCfgDisplayHxr(QWidget* parent) : CDisplayPageBase("Display", kHxrReads, kHxrStatus, parent) {
    AddGroup(0, 0, "Content", kHxrContent);
    AddGroup(0, 1, "Brightness", kHxrBrightness);
    AddGroup(1, 0, "Appearance", kHxrAppearance);
    AddGroup(1, 1, "Screen Saver", kHxrScreenSaver);
    AddGroup(2, 0, "Keyboard", kHxrKeyboard);
    AddGroup(2, 1, "Test", kTest);
}

// No status sections are passed; the Windows table sits below the font and colors.
CCfgDisplayHdmi::CCfgDisplayHdmi(QWidget* parent) : CDisplayPageBase("Display", kHdmiReads, {}, parent) {
    AddGroup(0, 0, "Font", kHdmiFont);
    AddGroup(0, 1, "Colors", kHdmiColours);
    AddTable(1, 0, "Windows", kHdmiHeadings, kHdmiWindowNames, kHdmiWindows, 2);
}

// Only System, Konst and Display are read; there is no status section.
CCfgDisplayId::CCfgDisplayId(QWidget* parent) : CDisplayPageBase("KSB-ID", kIdReads, {}, parent) {
    AddTable(0, 0, "Identification Display", kIdHeadings, kIdElementNames, kIdElements);
    AddGroup(1, 0, "Brightness", kIdBacklight);
}

// Reads the Display section alone, the shortest read list in this file.
CCfgTally::CCfgTally(QWidget* parent) : CDisplayPageBase("Tally", kTallyReads, {}, parent) {
    AddGroup(0, 0, "Tally Lamp", kTallyLamp);
    AddGroup(0, 1, "Brightness", kTallyBrightness);
}

}  // namespace zbrv
