// The display pages against the simulated unit over both links: the lists that follow the
// time source and the product, the format lists the unit uses per mode, "Lock", automatic
// brightness, the product rules, refusals, the display test and the HDMI controller's colours.
#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "page_rig.h"
#include "pages/cfg_display.h"
#include "pages/code_table.h"
#include "pages/display_rules.h"
#include "sim/unit_setup.h"

namespace zbrv::testing {
namespace {

using platform::MessageIcon;

// The three entry bytes the display pages split into bit groups. f1 holds the digits in bits 0..3,
// the colour in bits 4..5 and a further group in bits 6..7. f2 holds the mode in bits 0..3 and the
// ring in bits 4..7. f3 holds the zone in bits 0..1, the time format in bits 2..4 and the date
// format in bits 5..7.
constexpr const char* kF1 = "m_Display.disp[m_Idx].f1.b";
constexpr const char* kF2 = "m_Display.disp[m_Idx].f2.b";
constexpr const char* kF3 = "m_Display.disp[m_Idx].f3.b";
// Mode and digits share Bits(0, 3) but lie in different bytes, so the path is always needed to
// pick the control.
constexpr BitGroup kModeBits = Bits(0, 3);
constexpr BitGroup kDigitsBits = Bits(0, 3);
constexpr BitGroup kRingBits = Bits(4, 7);
constexpr BitGroup kTimeBits = Bits(2, 4);
constexpr BitGroup kDateBits = Bits(5, 7);
constexpr BitGroup kZoneBits = Bits(0, 1);
constexpr BitGroup kColourBits = Bits(4, 5);

// ---------------------------------------------------------------------------------------
// The format rule alone

struct FormatCase {
    int source;
    int mode;
    bool realTime;
    // The three enables in the order time format, date format, zone. For example, an LTC date row
    // expects {false, true, true}.
    FormatEnables expected;
};

// Source 1, mode 6 enables time and zone when there is a real-time clock, {true, false, true}.
// Without one the zone drops out, giving {true, false, false}.
TEST(DisplayFormatEnables, FollowTheSourceTheModeAndTheRealTimeClock) {
    const FormatCase cases[] = {
        {1, 7, true, {false, true, true}},     // LTC date: the date format and its zone
        {1, 6, true, {true, false, true}},     // LTC time
        {1, 12, true, {false, false, false}},  // user bits
        {1, 6, false, {true, false, false}},   // no real-time clock: no zone
        {2, 12, true, {false, false, false}},  // serial status
        {2, 3, true, {true, false, true}},     // any other mode shows a time
        {4, 7, true, {false, true, true}},
        {4, 8, true, {true, false, false}},  // the option's LTC time keeps its own zone
        {4, 9, true, {true, false, false}},
        {4, 6, true, {true, false, true}},
        {5, 6, true, {false, false, false}},  // KSB sends its text formatted
        {5, 8, true, {false, false, false}},
        {6, 9, true, {false, false, false}},
        {7, 7, true, {false, true, true}},
        {7, 6, true, {true, false, true}},
        {11, 12, true, {false, false, false}},
        {11, 7, true, {false, true, true}},
        {12, 7, true, {true, false, true}},
        {0, 6, true, {false, false, false}},
        {3, 6, true, {false, false, false}},
        {10, 6, true, {false, false, false}},
    };
    // SCOPED_TRACE names the source and mode, so a failing row can be found in the table.
    for (const FormatCase& c : cases) {
        SCOPED_TRACE("source " + std::to_string(c.source) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(DisplayFormatEnables(c.source, c.mode, c.realTime), c.expected);
    }
    // "Local" is the unit's own business with every source.
    for (int source = 0; source <= 12; ++source)
        EXPECT_EQ(DisplayFormatEnables(source, 15, true), FormatEnables{}) << source;
}

// ---------------------------------------------------------------------------------------
// Pages against the unit

// A unit of `product` that starts with these fields ("m_System.timeSource" = "5" ...).
sim::UnitSpec Unit(int product, std::initializer_list<std::pair<const char*, const char*>> setup = {}) {
    // Each pair is resolved by the simulator's setup parser into a write the unit applies at
    // start. Values may be written in hex, as in "0x4C".
    sim::UnitSpec unitSpec;
    unitSpec.product = static_cast<uint8_t>(product);
    for (const auto& [path, value] : setup) {
        sim::SetupWrite write;
        std::string error;
        // A path or value the parser rejects fails the test with the parser's own error text.
        EXPECT_TRUE(sim::ResolveSetupWrite(path, value, write, error)) << error;
        unitSpec.setup.push_back(write);
    }
    return unitSpec;
}

// Codes in list order, so the comparisons below also check the order of the entries.
std::vector<int> Codes(const CComboBoxTab* list) {
    std::vector<int> codes;
    for (const CodeEntry& entry : list->Table()) codes.push_back(entry.code);
    return codes;
}

// Compares captions by content and returns -1 when no entry has the caption.
int CodeOf(const CComboBoxTab* list, const char* caption) {
    for (const CodeEntry& entry : list->Table())
        if (std::string_view(entry.caption) == caption) return entry.code;
    return -1;
}

class DisplayPages : public ::testing::TestWithParam<Via> {
protected:
    DisplayPages() : rig(GetParam()) {}

    // Starts the unit, connects, shows the page for the given display entry and remembers it.
    // Returns nullptr when the connect fails. Messages and requests are then cleared, so the tests
    // count only their own effects.
    template <class Page = CPropertyPageCfg>
    Page* Open(const char* pageClass, const sim::UnitSpec& unit, int displayIndex = 0) {
        if (!rig.StartAndConnect(unit)) return nullptr;
        auto* shown = rig.Show<Page>(pageClass, displayIndex);
        page = shown;
        rig.ui.Clear();
        rig.unit->ClearRequests();
        return shown;
    }

    template <class Widget = QWidget>
    Widget* Control(std::string_view path, const BitGroup& bits = kWholeField) {
        // Gives nullptr before a page is open, or when the bound widget is not of the asked type.
        return page ? qobject_cast<Widget*>(page->BoundWidget(path, bits)) : nullptr;
    }
    CComboBoxTab* List(std::string_view path, const BitGroup& bits) { return Control<CComboBoxTab>(path, bits); }
    QSpinBox* Digits() { return Control<QSpinBox>(kF1, kDigitsBits); }
    QSpinBox* Ring() { return Control<QSpinBox>(kF2, kRingBits); }
    // "Lock" is found by its object name, not through a field binding.
    QCheckBox* Lock() { return page ? page->findChild<QCheckBox*>("Lock") : nullptr; }
    // The label the form shows in front of a control.
    QString LabelOf(QWidget* control) {
        // Searches every form layout of the page and returns the first label tied to the control,
        // or an empty string when there is none.
        for (QFormLayout* form : page->findChildren<QFormLayout*>())
            if (auto* label = qobject_cast<QLabel*>(form->labelForField(control))) return label->text();
        return {};
    }
    // The unit's first byte of a member of display entry `index`, read from the unit, not from the
    // page's image.
    uint8_t UnitEntryByte(int index, const char* member) {
        return rig.UnitBytes(*FindField("m_Display.disp[m_Idx]." + std::string(member), {{"m_Idx", index}})).at(0);
    }
    // Turns a code into its position in the list and picks that position as an operator would.
    void Select(CComboBoxTab* list, int code) { Pick(list, FindCode(list->Table(), code)); }

    PageRig rig;
    CPropertyPageCfg* page = nullptr;
};

struct ListCase {
    const char* pageClass;
    int product;
    const char* source;
    // The expected mode codes and time-format codes, each in list order.
    std::vector<int> modes;
    std::vector<int> times;
};

// Product 5 with source 5 offers "Local" (15) first. Source 10 offers only mode 6, and an
// analog-clock product drops "Local".
TEST_P(DisplayPages, ModeAndTimeListsFollowTheSourceAndTheProduct) {
    const ListCase cases[] = {
        {"CCfgDisplay", 5, "5", {15, 8, 9, 0, 1, 2, 3, 4, 5, 11, 12, 13, 10}, {0, 1, 6}},
        {"CCfgDisplay", 5, "0", {15, 6, 7, 0, 1, 2, 3, 4, 5, 8, 9, 10, 11}, {0, 1, 6, 4, 2}},
        {"CCfgDisplay", 5, "10", {6}, {0, 1, 6, 4, 2}},
        {"CCfgDisplay", 41, "1", {6, 7, 12}, {0, 1, 6, 4, 2}},  // an analog clock: no "Local"
        {"CCfgDisplay", 41, "3", {6}, {0, 1, 6, 4, 2}},
        {"CCfgDisplay8", 91, "1", {15, 6, 7, 12}, {0, 1, 5, 6, 4, 2}},
        {"CCfgDisplay8", 91, "4", {15, 6, 7, 8}, {0, 1, 6}},
        {"CCfgDisplayHxr", 26, "4", {15, 6, 7}, {0, 1}},
        {"CCfgDisplayHxr", 26, "0", {15, 6, 7, 0, 1, 2, 3, 4, 5, 8, 9, 10}, {0, 1, 4, 2}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.pageClass) + " product " + std::to_string(c.product) + " source " + c.source);
        // A rig of its own per case, so each unit starts from only the spec built for that case.
        PageRig one(GetParam());
        ASSERT_TRUE(one.StartAndConnect(Unit(c.product, {{"m_System.timeSource", c.source}})));
        CPropertyPageCfg* shown = one.Show(c.pageClass);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Codes(qobject_cast<CComboBoxTab*>(shown->BoundWidget(kF2, kModeBits))), c.modes);
        EXPECT_EQ(Codes(qobject_cast<CComboBoxTab*>(shown->BoundWidget(kF3, kTimeBits))), c.times);
        // Opening a page must not raise any message.
        EXPECT_TRUE(one.ui.Messages().empty());
    }
}

// The same caption can stand for different codes under different sources. The page stores the code
// of the list for the unit's own source, not a fixed one.
TEST_P(DisplayPages, SameCaptionStoresTheCodeOfTheSourcesList) {
    ASSERT_TRUE(Open("CCfgDisplay", Unit(5, {{"m_System.timeSource", "5"}})));
    CComboBoxTab* mode = List(kF2, kModeBits);
    Select(mode, CodeOf(mode, "Main 1"));
    // With source 5, "Main 1" is mode 11 in the low nibble.
    EXPECT_EQ(UnitEntryByte(0, "f2.b") & 0x0F, 11);

    PageRig other(GetParam());
    ASSERT_TRUE(other.StartAndConnect(Unit(5, {{"m_System.timeSource", "0"}})));
    CPropertyPageCfg* shown = other.Show("CCfgDisplay");
    auto* otherMode = qobject_cast<CComboBoxTab*>(shown->BoundWidget(kF2, kModeBits));
    Pick(otherMode, FindCode(otherMode->Table(), CodeOf(otherMode, "Main 1")));
    // With source 0, the same caption stores mode 8.
    EXPECT_EQ(other.UnitBytes(*FindField("m_Display.disp[0].f2.b")).at(0) & 0x0F, 8);
}

TEST_P(DisplayPages, UnlistedModeShowsTheFallbackAndWritesNothing) {
    // Mode 12 with the KSB slave source, mode 6 with KSB: neither list has it.
    ASSERT_TRUE(Open("CCfgDisplay", Unit(5, {{"m_System.timeSource", "3"}, {"m_Display.disp[0].f2.b", "0x4C"}})));
    // 0x4C is ring 4 and mode 12. Source 3's list has no 12, so the fallback caption is shown.
    EXPECT_EQ(List(kF2, kModeBits)->currentText(), "KSB Slave");
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    // Showing the fallback neither writes nor alters the unit's byte.
    EXPECT_EQ(UnitEntryByte(0, "f2.b"), 0x4C);

    PageRig ksb(GetParam());
    ASSERT_TRUE(ksb.StartAndConnect(Unit(5, {{"m_System.timeSource", "5"}, {"m_Display.disp[0].f2.b", "0x46"}})));
    CPropertyPageCfg* shown = ksb.Show("CCfgDisplay");
    // 0x46 is mode 6, which source 5's list lacks; this list shows "Real-Time" instead.
    EXPECT_EQ(qobject_cast<CComboBoxTab*>(shown->BoundWidget(kF2, kModeBits))->currentText(), "Real-Time");
}

TEST_P(DisplayPages, FormatListsAreUsableOnlyForWhatTheModeShows) {
    ASSERT_TRUE(Open("CCfgDisplay", Unit(5, {{"m_System.timeSource", "1"},
                                             {"m_Realtime.f1.b", "1"},
                                             {"m_Display.disp[0].f2.b", "0x47"}})));  // "Date"
    CComboBoxTab* time = List(kF3, kTimeBits);
    CComboBoxTab* date = List(kF3, kDateBits);
    CComboBoxTab* zone = List(kF3, kZoneBits);
    // The mode "Date" (7) enables the date format and zone only, the same pattern as the rule
    // table's source-1 rows with a real-time clock.
    EXPECT_FALSE(time->isEnabled());
    EXPECT_TRUE(date->isEnabled());
    EXPECT_TRUE(zone->isEnabled());

    Select(List(kF2, kModeBits), 6);  // "Time"
    EXPECT_TRUE(time->isEnabled());
    EXPECT_FALSE(date->isEnabled());
    EXPECT_TRUE(zone->isEnabled());

    Select(List(kF2, kModeBits), 15);  // "Local"
    EXPECT_FALSE(time->isEnabled());
    EXPECT_FALSE(date->isEnabled());
    EXPECT_FALSE(zone->isEnabled());

    // A changed time format keeps the zone and date bits of the byte.
    const uint8_t before = UnitEntryByte(0, "f3.b");
    Select(time, 4);  // "MM:SS"
    // 0xE3 keeps bits 0..1 (zone) and 5..7 (date); time code 4 lands in bits 2..4 as 0x10.
    EXPECT_EQ(UnitEntryByte(0, "f3.b"), (before & 0xE3) | (4 << 2));
}

// With source 5 every format is off for every offered mode, as in the rule table's source-5 rows.
TEST_P(DisplayPages, KsbSourceLeavesEveryFormatToTheMaster) {
    ASSERT_TRUE(Open("CCfgDisplay", Unit(5, {{"m_System.timeSource", "5"}, {"m_Realtime.f1.b", "1"}})));
    CComboBoxTab* mode = List(kF2, kModeBits);
    for (int i = 0; i < mode->count(); ++i) {
        // Each pick writes the mode and re-applies the enables, so every entry of the list is
        // checked.
        Pick(mode, i);
        SCOPED_TRACE(mode->currentText().toStdString());
        EXPECT_FALSE(List(kF3, kTimeBits)->isEnabled());
        EXPECT_FALSE(List(kF3, kDateBits)->isEnabled());
        EXPECT_FALSE(List(kF3, kZoneBits)->isEnabled());
    }
}

TEST_P(DisplayPages, LockTiesTheRingToTheDigits) {
    // Product 8 has a ring; both brightness values 5 (mode 6 in the low nibble of f2).
    ASSERT_TRUE(Open("CCfgDisplay", Unit(8, {{"m_Display.disp[0].f1.b", "0x05"}, {"m_Display.disp[0].f2.b", "0x56"}})));
    ASSERT_NE(Lock(), nullptr);
    // Equal brightness in the digits and the ring opens the page locked, with the ring control
    // unusable.
    EXPECT_TRUE(Lock()->isChecked());
    EXPECT_TRUE(Lock()->isEnabled());
    EXPECT_FALSE(Ring()->isEnabled());

    Digits()->setValue(3);
    EXPECT_EQ(UnitEntryByte(0, "f1.b"), 0x03);
    // The ring nibble follows the digits while the mode nibble 6 stays: 0x56 becomes 0x36.
    EXPECT_EQ(UnitEntryByte(0, "f2.b"), 0x36);
    EXPECT_EQ(Ring()->value(), 3);

    Lock()->click();  // untied: the ring is the operator's again
    EXPECT_TRUE(Ring()->isEnabled());
    Digits()->setValue(2);
    // Once untied, a change to the digits leaves the ring alone.
    EXPECT_EQ(UnitEntryByte(0, "f2.b"), 0x36);

    Lock()->click();  // tied again: the ring takes the digits value
    // Locking again writes the digits value 2 into the ring: 0x36 becomes 0x26.
    EXPECT_EQ(UnitEntryByte(0, "f2.b"), 0x26);
    EXPECT_EQ(Ring()->value(), 2);
    EXPECT_FALSE(Ring()->isEnabled());
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(DisplayPages, DifferentBrightnessOpensUnlocked) {
    // Digits 5 and ring 2 differ, so the page opens unlocked.
    ASSERT_TRUE(Open("CCfgDisplay", Unit(8, {{"m_Display.disp[0].f1.b", "0x05"}, {"m_Display.disp[0].f2.b", "0x26"}})));
    EXPECT_FALSE(Lock()->isChecked());
    EXPECT_TRUE(Ring()->isEnabled());
    // Opening does not write to make the two values equal.
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
}

// Bit 0 of f4 set means automatic brightness. The digits spin then stays usable under its other
// label, while the ring and "Lock" are disabled.
TEST_P(DisplayPages, AutomaticBrightnessDisablesTheRingAndRenamesTheDigits) {
    ASSERT_TRUE(Open("CCfgDisplay", Unit(8, {{"m_Display.disp[0].f1.b", "0x05"},
                                             {"m_Display.disp[0].f2.b", "0x26"},
                                             {"m_Display.disp[0].f4.b", "0x01"}})));
    EXPECT_EQ(LabelOf(Digits()), "Minimum Bright:");
    EXPECT_FALSE(Ring()->isEnabled());
    EXPECT_FALSE(Lock()->isEnabled());
    EXPECT_TRUE(Digits()->isEnabled());
    // The bit has no visible control of its own on the page.
    QWidget* automatic = Control("m_Display.disp[m_Idx].f4.b", Bit(0));
    ASSERT_NE(automatic, nullptr);
    EXPECT_TRUE(automatic->isHidden());

    PageRig manual(GetParam());
    // The second unit leaves f4 as the simulator sets it, and its page shows the plain "Digits"
    // label.
    ASSERT_TRUE(manual.StartAndConnect(Unit(8)));
    CPropertyPageCfg* shown = manual.Show("CCfgDisplay");
    auto* digits = qobject_cast<QSpinBox*>(shown->BoundWidget(kF1, kDigitsBits));
    // LabelOf searches the fixture's current page, so the page pointer must move to the second one
    // first.
    page = shown;
    EXPECT_EQ(LabelOf(digits), "Digits");
}

// The expected state of a product's page for one display entry.
struct ProductCase {
    int product;
    int index;
    bool colour;       // "Color" and "Auto Brightness" usable
    bool lockEnabled;  // the ring controls are used
    bool ringShown;
    const char* caption;
};

// Each case checks the colour and automatic-brightness enables, the ring and "Lock" visibility,
// and the caption the mode list gets.
TEST_P(DisplayPages, ProductRulesForColourRingAndCaption) {
    const ProductCase cases[] = {
        {5, 0, true, false, true, "Display"},      // no ring
        {38, 0, false, false, true, "Display"},    // one colour only
        {8, 0, true, true, true, "Display"},       // a ring
        {22, 0, true, true, true, "Display 1"},    // double-sided: the front has the ring
        {22, 1, true, false, false, "Display 2"},  // the back has none
        {4, 1, true, false, true, "Display 2"},    // two displays side by side
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE("product " + std::to_string(c.product) + " display " + std::to_string(c.index));
        PageRig one(GetParam());
        ASSERT_TRUE(one.StartAndConnect(Unit(c.product)));
        CPropertyPageCfg* shown = one.Show("CCfgDisplay", c.index);
        ASSERT_NE(shown, nullptr);
        // Lock() and LabelOf work on the fixture's page, so it is pointed at this case's page.
        page = shown;
        EXPECT_EQ(shown->BoundWidget(kF1, kColourBits)->isEnabled(), c.colour);
        EXPECT_EQ(shown->BoundWidget("m_Display.disp[m_Idx].f4.b", Bit(0))->isEnabled(), c.colour);
        EXPECT_EQ(Lock()->isEnabled(), c.lockEnabled);
        EXPECT_EQ(!Lock()->isHidden(), c.ringShown);
        EXPECT_EQ(!shown->BoundWidget(kF2, kRingBits)->isHidden(), c.ringShown);
        if (!c.lockEnabled) {
            // Where the ring is not in use, its control stays disabled even when it is shown.
            EXPECT_FALSE(shown->BoundWidget(kF2, kRingBits)->isEnabled());
        }
        EXPECT_EQ(LabelOf(shown->BoundWidget(kF2, kModeBits)).toStdString(), c.caption);
        // The page edits its own entry.
        Select(qobject_cast<CComboBoxTab*>(shown->BoundWidget(kF1, Bits(6, 7))), 3);
        EXPECT_EQ(one.UnitBytes(*FindField("m_Display.disp[m_Idx].f1.b", {{"m_Idx", c.index}})).at(0) >> 6, 3);
    }
}

TEST_P(DisplayPages, RefusedWriteIsShownAndTheControlShowsTheUnitsValue) {
    // 0x14 holds 01 in bits 4..5, so the colour list starts on code 1.
    ASSERT_TRUE(Open("CCfgDisplay", Unit(5, {{"m_Display.disp[0].f1.b", "0x14"}})));  // "Red"
    sim::Faults faults;
    faults.errorStatus = 5;
    // From here on the unit answers every write with error status 5.
    rig.unit->SetFaults(faults);
    CComboBoxTab* colour = List(kF1, kColourBits);
    Select(colour, 3);
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    ASSERT_FALSE(rig.Device().Error().empty());
    // One warning names the resolved path, disp[0], followed by the device's error.
    EXPECT_EQ(rig.ui.Messages()[0].text, "Can't set parameter m_Display.disp[0].f1.b:\n" + rig.Device().Error());
    EXPECT_EQ(rig.ui.Messages()[0].icon, MessageIcon::Warning);
    // After the refusal the list shows code 1 again, and the image keeps 0x14.
    EXPECT_EQ(colour->SelectedCode(), 1);
    EXPECT_EQ(rig.Device().Setup()[FindField("m_Display.disp[0].f1.b")->imageOffset], 0x14);
}

TEST_P(DisplayPages, RefusedDigitsLeaveTheLockedRingAlone) {
    // The page opens locked with digits 5 and ring 5.
    ASSERT_TRUE(Open("CCfgDisplay", Unit(8, {{"m_Display.disp[0].f1.b", "0x05"}, {"m_Display.disp[0].f2.b", "0x56"}})));
    sim::Faults faults;
    faults.errorStatus = 5;
    rig.unit->SetFaults(faults);
    Digits()->setValue(2);
    // The refused digits write is the only request reported; the locked ring is not written after
    // it.
    EXPECT_EQ(rig.ui.Messages().size(), 1u);  // one refusal, no second write
    EXPECT_EQ(Digits()->value(), 5);
    EXPECT_EQ(Ring()->value(), 5);
    // The image's f2 byte is still 0x56, the ring unchanged.
    EXPECT_EQ(rig.Device().Setup()[FindField("m_Display.disp[0].f2.b")->imageOffset], 0x56);
}

// A fixture of its own so these tests get their own instantiation below.
class DisplayTest : public DisplayPages {};

// The pages that offer the display test, each with a unit that gets it.
TEST_P(DisplayTest, SendsTheBoxStateAndKeepsItOnRefusal) {
    // Each display page class with a product whose unit accepts the display test.
    const std::pair<const char*, int> pages[] = {{"CCfgDisplay", 5}, {"CCfgDisplay8", 91}, {"CCfgDisplayHxr", 26}};
    for (const auto& [pageClass, product] : pages) {
        SCOPED_TRACE(pageClass);
        PageRig one(GetParam());
        ASSERT_TRUE(one.StartAndConnect(Unit(product)));
        CPropertyPageCfg* shown = one.Show(pageClass);
        ASSERT_NE(shown, nullptr);
        one.ui.Clear();
        one.unit->ClearRequests();
        auto* test = qobject_cast<QCheckBox*>(shown->BoundWidget("Test Displays"));
        ASSERT_NE(test, nullptr);
        EXPECT_FALSE(test->isChecked());
        // Each click sends the box's new state as a command; the simulator's testRoutine follows
        // it.
        test->click();
        EXPECT_TRUE(one.unit->State().testRoutine);
        test->click();
        EXPECT_FALSE(one.unit->State().testRoutine);
        EXPECT_TRUE(one.ui.Messages().empty());
        // The display test is a command, not a field, so no config write goes out.
        EXPECT_EQ(one.ConfigWriteCount(), 0u);

        sim::Faults faults;
        faults.dropAll = true;
        one.unit->SetFaults(faults);
        test->click();
        ASSERT_EQ(one.ui.Messages().size(), 1u);
        ASSERT_FALSE(one.Device().Error().empty());
        // With every request dropped, the warning names the command as DoTestroutine(test) and
        // gives the device's error.
        EXPECT_EQ(one.ui.Messages()[0].text, "Can't send command 'DoTestroutine(test)':\n" + one.Device().Error());
        EXPECT_EQ(one.ui.Messages()[0].icon, MessageIcon::Warning);
        // The box keeps the operator's click even though the command failed.
        EXPECT_TRUE(test->isChecked());  // the operator's choice stays
    }
}

TEST_P(DisplayTest, StartsFromTheUnitsTestState) {
    ASSERT_TRUE(Open("CCfgDisplay", Unit(5)));
    // Only the unit's display status entry is set here; ReloadPage makes the page read it again.
    ASSERT_TRUE(rig.unit->SetStatusBytes(StatusEntryIndex(Layout(StatusSection::Display).entryOffset), 19, {0x01}));
    page->ReloadPage();
    EXPECT_TRUE(Control<QCheckBox>("Test Displays")->isChecked());
    // Checking the box from the unit's state sends no command back.
    EXPECT_FALSE(rig.unit->State().testRoutine);  // showing sends nothing
}

TEST_P(DisplayPages, TimerUnitWithKsbMasterSourceHasNothingToChoose) {
    ASSERT_TRUE(Open("CCfgDisplayHxr", Unit(26, {{"m_System.timeSource", "10"}})));
    CComboBoxTab* mode = List(kF2, kModeBits);
    // Source 10 leaves a single entry, and that entry is disabled, so there is nothing to pick.
    ASSERT_EQ(mode->count(), 1);
    EXPECT_EQ(mode->currentText(), "KSB Master");
    EXPECT_FALSE(mode->isEnabled());

    // The screen-saver delay counts only while the screen saver is on.
    auto* hours = Control<QSpinBox>("m_Keybd.text.scr.hours");
    EXPECT_FALSE(hours->isEnabled());
    // Clicking bit 0 writes it to the unit and enables the hours at once.
    Control<QCheckBox>("m_Keybd.text.scr.f1.b", Bit(0))->click();
    EXPECT_TRUE(hours->isEnabled());
    EXPECT_EQ(rig.UnitByte("m_Keybd.text.scr.f1.b") & 1, 1);
}

TEST_P(DisplayPages, HdmiSwatchReachesTheUnitAsItsThreeBytes) {
    ASSERT_TRUE(Open("CCfgDisplayHdmi", Unit(90)));
    auto* background = Control<QPushButton>("m_Hdmi.background");
    ASSERT_NE(background, nullptr);
    {
        // The runner stands in for the colour dialog's modal run: it sets the colour and accepts,
        // so the click returns without showing anything.
        const ScopedDialogRunner pick([](QDialog& dialog) {
            qobject_cast<QColorDialog*>(&dialog)->setCurrentColor(QColor(0x12, 0x34, 0x56));
            return int{QDialog::Accepted};
        });
        background->click();
    }
    // The colour reaches the unit as three bytes in red, green, blue order, in one write.
    EXPECT_EQ(rig.UnitBytes(*FindField("m_Hdmi.background")), (std::vector<uint8_t>{0x12, 0x34, 0x56}));
    EXPECT_EQ(rig.ConfigWriteCount(), 1u);
    // The colours beside it stay as they were.
    EXPECT_EQ(rig.UnitBytes(*FindField("m_Hdmi.red")), (std::vector<uint8_t>{255, 0, 0}));
    // The swatch's icon is redrawn in the new colour; its top-left pixel is checked.
    EXPECT_EQ(background->icon().pixmap(background->iconSize()).toImage().pixelColor(0, 0), QColor(0x12, 0x34, 0x56));

    // A window's place and its display's content go to their own entries.
    Control<QSpinBox>("m_Hdmi.disp[3].pos.x")->setValue(100);
    // The window's x position is written to disp[3]'s own entry.
    EXPECT_EQ(rig.UnitByte("m_Hdmi.disp[3].pos.x"), 100);
    CComboBoxTab* font = List("m_Hdmi.font", kWholeField);
    Select(font, CodeOf(font, "Bitstream Vera"));
    // The caption "Bitstream Vera" stores code 25 in the font field.
    EXPECT_EQ(rig.UnitByte("m_Hdmi.font"), 25);
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(DisplayPages, OldFirmwareWritesTheTwoByteEntriesOfTheUnitsDisplaySection) {
    sim::UnitSpec unit = Unit(5);
    unit.firmware = 275;  // 1.19
    // Firmware 275 gets the page class for the older layout, with its own m_Display119 paths.
    ASSERT_TRUE(Open("CCfgDisplay119", unit));
    auto* bright = Control<QSpinBox>("m_Display119.disp[1].f1.b", Bits(0, 3));
    ASSERT_NE(bright, nullptr);
    bright->setValue(6);
    // Entry 1 of two bytes each lies at offset 3 of the unit's display section.
    const FieldRef field = *FindField("m_Display119.disp[1].f1.b");
    EXPECT_EQ(field.offsetInSection, 3);
    // Only bits 0..3 of the entry byte are checked, since the spin writes just that group.
    EXPECT_EQ(rig.UnitBytes(field).at(0) & 0x0F, 6);
    EXPECT_TRUE(rig.ui.Messages().empty());
}

// Both fixtures run over both links, each named after its link.
INSTANTIATE_TEST_SUITE_P(Links, DisplayPages, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });
INSTANTIATE_TEST_SUITE_P(Links, DisplayTest, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

}  // namespace
}  // namespace zbrv::testing
