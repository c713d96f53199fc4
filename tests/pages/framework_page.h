// A declared page that uses every kind of control the framework offers beyond plain fields:
// status texts polled while the page is visible, BCD times, lists built at run time with a
// fallback rule, labels and visibility that follow the image, selectors of index names,
// command buttons, a colour swatch and a dialog of several fields. Not in the page registry.
#pragma once
#include <string>

#include "model/device.h"
#include "pages/declared_page.h"

namespace zbrv::testing {

inline int TimeSource(const CPropertyPageCfg& page) {
    return static_cast<int>(page.FieldBits("m_System.timeSource").value_or(0));
}

// Time source 5 offers a second display's entries; the others only the first one's.
inline CodeList GpiFunctions(const CPropertyPageCfg& page) {
    static constexpr CodeEntry kProfiles[] = {{0, "---------- Profiles ----------"}, {115, "Load Profile 1"}};
    CodeList list;
    list.Add(0, "No Operation");
    const int displays = TimeSource(page) == 5 ? 2 : 1;
    for (int display = 1; display <= displays; ++display) {
        list.Add(17 + 16 * (display - 1), "Display " + std::to_string(display) + ": Timer A");
    }
    list.Add(kProfiles);
    return list;
}
inline int GpiFallback(const CPropertyPageCfg& page) { return TimeSource(page) == 5 ? 115 : 0; }

inline bool AutoBrightness(const CPropertyPageCfg& page) {
    return page.FieldBits("m_Display.disp[m_Idx].f4.b", Bit(0)).value_or(0) != 0;
}
inline bool AutoBrightnessOff(const CPropertyPageCfg& page) { return !AutoBrightness(page); }
inline std::string BrightnessLabel(const CPropertyPageCfg& page) {
    return AutoBrightness(page) ? "Minimum Bright:" : "Digits";
}
inline std::string DisplayCaption(const CPropertyPageCfg& page) {
    return "Display " + std::to_string(page.DisplayIndex() + 1);
}
inline bool OnFirstDisplay(const CPropertyPageCfg& page) { return page.IsFirstDisplay(); }

// Byte 1 of the status m_System section, as the unit last reported it.
inline std::string SystemState(const CPropertyPageCfg& page) {
    return "State " + std::to_string(page.StatusByte(StatusSection::System, 1));
}

// The unit runs its display test: bit 0 of byte 19 of its status m_Display, when the section
// is long enough to hold it.
inline bool DisplaysInTest(const CPropertyPageCfg& page) {
    return page.StatusByte(StatusSection::Display, 0) >= 122 && (page.StatusByte(StatusSection::Display, 19) & 1);
}

inline bool TriggerGpi(CPropertyPageCfg& page, int /*value*/) {
    Device* device = page.GetDevice();
    return device && device->DoGpiTrigger(static_cast<uint8_t>(page.Index("sel").value_or(0)));
}
inline bool TestDisplays(CPropertyPageCfg& page, int on) {
    Device* device = page.GetDevice();
    return device && device->DoTestroutine(static_cast<uint8_t>(on));
}

inline constexpr CodeEntry kKsbItems[] = {{0, "Timer A"}, {1, "Timer B"}, {2, "Timer C"}, {6, "Time"}};
inline constexpr CodeEntry kGpis[] = {{0, "GPI 1"}, {1, "GPI 2"}, {2, "GPI 3"}, {3, "GPI 4"}};
inline constexpr uint8_t kOffsetCaps[] = {23, 59, 59, 29};

// The dialog's two addresses must not name the same display.
inline std::string DifferentAddresses(const CPropertyPageCfg& /*page*/, std::span<const uint32_t> values) {
    return values.size() == 3 && values[1] == values[2] ? "Both displays have the same address." : "";
}
inline const FieldBinding kAddressDialogControls[] = {
    Heading("Addresses"),
    Spin("First", "m_Display.disp[0].address", kWholeField, 0, 255),
    Spin("Second", "m_Display.disp[1].address", kWholeField, 0, 255),
};
inline const DialogDeclaration kAddressDialog{"Addresses", kAddressDialogControls, &DifferentAddresses};

inline constexpr SetupSection kFrameworkReads[] = {SetupSection::System, SetupSection::Display, SetupSection::Gpi,
                                                   SetupSection::KsbMaster, SetupSection::Hdmi};
inline constexpr StatusSection kFrameworkStatus[] = {StatusSection::System, StatusSection::Display};
inline const FieldBinding kFrameworkControls[] = {
    StatusText("Unit", &SystemState),
    Labelled(Heading("Display"), &DisplayCaption),
    Labelled(When(Spin("Digits", "m_Display.disp[m_Idx].f1.b", Bits(0, 3), 1, 7), &AutoBrightnessOff),
             &BrightnessLabel),
    ShownIf(Spin("Ring", "m_Display.disp[m_Idx].f2.b", Bits(4, 7), 1, 7), &OnFirstDisplay),
    CommandCheck("Test Displays", "DoTestroutine(test)", &TestDisplays, &DisplaysInTest),
    Bcd("GPI 1 Time", "m_Gpi.gpiTime[0].l"),
    Fallback(Combo("GPI 1", "m_Gpi.gpi[0]", kWholeField, &GpiFunctions), &GpiFallback),
    Selector("GPI", "sel", kGpis),
    Command("Trigger", "DoGpiTrigger(sel)", &TriggerGpi),
    Selector("Timer", "ksbgItem", kKsbItems),
    Check("Leading zeros", "m_KsbMaster.item[ksbgItem].mflags.b", 7),
    Bcd("Offset", "m_KsbMaster.item[ksbgItem].offset.l", kOffsetCaps),
    Colour("R:", "m_Hdmi.red"),
    EditDialog("Addresses...", kAddressDialog),
};
inline const PageDeclaration kFrameworkPage{"Framework", kFrameworkReads, kFrameworkControls, kFrameworkStatus, 100};

class FrameworkPage final : public CDeclaredPage {
public:
    FrameworkPage() : CDeclaredPage(kFrameworkPage) {}
};

}  // namespace zbrv::testing
