// The GPI and keyboard pages against the simulated unit over both links: lists chosen by the
// unit's product and time source, the GPI times and their enabling, the time switch's
// schedule with its exception pages and its trigger.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "page_rig.h"
#include "pages/code_table.h"
#include "sim/layouts.h"
#include "sim/unit_setup.h"

namespace zbrv::testing {
namespace {

// A LAN unit answers its whole record at once, so a time-switch unit keeps its full
// m_Option and leaves out sections these pages do not use.
sim::RecordLayout TimeSwitchLayout() {
    // Starts from the layout preset named "moved" and takes its setup record.
    sim::LayoutPreset preset;
    EXPECT_TRUE(sim::FindPreset("moved", preset));
    sim::RecordLayout layout = preset.setup;
    // The lowest address over all sections, not the first section's, becomes the start of the
    // packed record.
    uint16_t at = layout.sections.front().address;
    for (const sim::SectionPlacement& s : layout.sections) at = std::min(at, s.address);
    constexpr uint8_t kLeftOut[] = {4, 19, 21, 22};  // m_Meta, m_KsbMaster, the 191-byte section, m_Hdmi
    std::erase_if(layout.sections, [&](const sim::SectionPlacement& s) {
        return std::find(std::begin(kLeftOut), std::end(kLeftOut), s.entry) != std::end(kLeftOut);
    });
    // Sections are packed back to back in their vector order from that lowest address: a section
    // of size s placed at a puts the next one at a + s. Entry 6 is first widened to the full
    // capacity of the Option section, so it is laid out whole.
    for (sim::SectionPlacement& s : layout.sections) {
        if (s.entry == 6) s.size = Layout(SetupSection::Option).capacity;
        s.address = at;
        at = static_cast<uint16_t>(at + s.size);
    }
    // recordSize becomes the address just past the last packed section.
    layout.recordSize = at;
    return layout;
}

// A unit of `product` with `timeSource` and the other fields of `setup` (path, value),
// attached to the rig's sheet.
bool StartUnit(PageRig& rig, uint8_t product, int timeSource,
               std::initializer_list<std::pair<const char*, const char*>> setup = {}) {
    sim::UnitSpec unitSpec;
    unitSpec.product = product;
    // Only LAN units get the packed layout; a USB unit keeps the spec's own.
    if (!rig.IsUsb()) unitSpec.setupLayout = TimeSwitchLayout();
    // fields keeps only source's c_str() pointer, so source has to live until the writes below are
    // resolved.
    const std::string source = std::to_string(timeSource);
    // The time source comes first, then the caller's pairs in their given order.
    std::vector<std::pair<const char*, const char*>> fields{{"m_System.timeSource", source.c_str()}};
    fields.insert(fields.end(), setup.begin(), setup.end());
    for (const auto& [path, value] : fields) {
        sim::SetupWrite write;
        std::string error;
        // Each path and value is turned into a raw setup write. The first one that fails ends the
        // start with its error text, and the unit is never connected.
        if (!sim::ResolveSetupWrite(path, value, write, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        unitSpec.setup.push_back(write);
    }
    return rig.StartAndConnect(unitSpec);
}

class GpiPages : public ::testing::TestWithParam<Via> {
protected:
    GpiPages() : rig(GetParam()) {}

    bool Start(uint8_t product, int timeSource) { return StartUnit(rig, product, timeSource); }
    CPropertyPageCfg* Show(std::string_view pageClass) {
        // Messages and the request log are cleared after the page is built, so checks see only
        // what the test does on the page.
        page = rig.Show(pageClass);
        rig.ui.Clear();
        rig.unit->ClearRequests();
        return page;
    }
    template <class Widget = QWidget>
    Widget* Control(std::string_view name, const BitGroup& bits = kWholeField) {
        // The control bound to a field path and bit group. qobject_cast gives null when it is of
        // another widget type.
        return qobject_cast<Widget*>(page->BoundWidget(name, bits));
    }
    // A number box, or the one number of a BCD byte.
    QSpinBox* Number(std::string_view path) {
        QWidget* control = Control(path);
        if (auto* spin = qobject_cast<QSpinBox*>(control)) return spin;
        // A BCD byte is shown as a container, and its first QSpinBox child holds the number.
        return control ? control->findChild<QSpinBox*>() : nullptr;
    }
    // Picks the entry that carries code in the combo's own table.
    void Choose(CComboBoxTab* combo, int code) { Pick(combo, FindCode(combo->Table(), code)); }

    PageRig rig;
    CPropertyPageCfg* page = nullptr;
};

// Product 97 switches three displays, product 64 one, product 1 none.
TEST_P(GpiPages, GpiListsComeFromTheUnitsProductAndTimeSource) {
    struct Case {
        uint8_t product;
        int timeSource;
        int size;
        bool mode;
    };
    // The sizes match the GPI list table: source 1 in class 3 has 66 entries, source 4 in class 1
    // has 39, and class 0 has 58. So products 97, 64 and 1 map to classes 3, 1 and 0, and the mode
    // control is shown and enabled only on the first two.
    for (const Case& c : {Case{97, 1, 66, true}, Case{64, 4, 39, true}, Case{1, 1, 58, false}}) {
        SCOPED_TRACE("product " + std::to_string(c.product));
        // A separate rig per case, so each product starts on a fresh simulated unit.
        PageRig unit(GetParam());
        ASSERT_TRUE(StartUnit(unit, c.product, c.timeSource));
        CPropertyPageCfg* gpiPage = unit.Show("CCfgGpi");
        ASSERT_NE(gpiPage, nullptr);
        auto* gpi = qobject_cast<CComboBoxTab*>(gpiPage->BoundWidget("m_Gpi.gpi[3]"));
        ASSERT_NE(gpi, nullptr);
        EXPECT_EQ(gpi->count(), c.size);
        QWidget* mode = gpiPage->BoundWidget("m_Gpi.mode");
        EXPECT_EQ(!mode->isHidden(), c.mode);
        EXPECT_EQ(mode->isEnabled(), c.mode);
    }
}

TEST_P(GpiPages, OutputFunctionsEnableTheTimeWhoseNumbersAreStoredAsBcd) {
    ASSERT_TRUE(Start(64, 0));
    ASSERT_NE(Show("CCfgGpi"), nullptr);
    auto* gpi = Control<CComboBoxTab>("m_Gpi.gpi[1]");
    QWidget* time = Control("m_Gpi.gpiTime[1].l");
    Choose(gpi, 11);  // "Start"
    // With "Start" the time stays disabled. Choosing "GPI Out: Timer A" writes 236 and enables it.
    EXPECT_FALSE(time->isEnabled());
    Choose(gpi, 236);  // "GPI Out: Timer A"
    EXPECT_EQ(rig.UnitByte("m_Gpi.gpi[1]"), 236);
    EXPECT_TRUE(time->isEnabled());

    // The time has four BCD numbers. The first box lands in the last byte and the fourth box in
    // the first.
    const QList<QSpinBox*> numbers = time->findChildren<QSpinBox*>();
    ASSERT_EQ(numbers.size(), 4);
    numbers[0]->setValue(23);
    numbers[3]->setValue(123);  // past two digits
    const std::vector<uint8_t> stored = rig.UnitBytes(*FindField("m_Gpi.gpiTime[1].l"));
    // 23 is stored as 0x23.
    EXPECT_EQ(stored.at(3), 0x23);
    // 123 is capped at 99 and stored as 0x99.
    EXPECT_EQ(stored.at(0), 0x99);

    // Before firmware 1.62 only an output has a polarity.
    QWidget* polarity = Control("m_Gpi.f1.b", Bits(2, 3));
    EXPECT_TRUE(polarity->isEnabled());
    Choose(gpi, 11);
    // On the simulated unit's own firmware the polarity stays enabled even with the input function
    // "Start" selected.
    EXPECT_TRUE(polarity->isEnabled());
    rig.Device().Setup()[FindField("m_Head.version")->imageOffset] = 0x3D;  // 1.61
    rig.Device().Setup()[FindField("m_Head.version")->imageOffset + 1] = 0x01;
    // The version bytes were changed in the image, so ShowValues reads them again. With an input
    // function selected, the polarity is then disabled.
    page->ShowValues();
    EXPECT_FALSE(polarity->isEnabled());
    // None of this raises a message.
    EXPECT_TRUE(rig.ui.Messages().empty());
}

// A code the list lacks shows "No Operation"; picking that entry stores it. A refusal names
// the GPI's own field.
TEST_P(GpiPages, PickingTheFallbackShownForAnUnknownCodeStoresIt) {
    // 200 is a code this list lacks.
    ASSERT_TRUE(StartUnit(rig, 64, 0, {{"m_Gpi.gpi[2]", "200"}}));
    ASSERT_NE(Show("CCfgGpi"), nullptr);
    auto* gpi = Control<CComboBoxTab>("m_Gpi.gpi[2]");
    ASSERT_NE(gpi, nullptr);
    ASSERT_EQ(gpi->currentText(), "No Operation");
    // Showing an unknown code writes nothing.
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    // Picking the index already shown writes the fallback's code, 0, as one configuration write.
    Pick(gpi, gpi->currentIndex());
    EXPECT_EQ(rig.UnitByte("m_Gpi.gpi[2]"), 0);
    EXPECT_EQ(rig.ConfigWriteCount(), 1u);
    EXPECT_TRUE(rig.sheet->IsModified());

    sim::Faults faults;
    // With an error status set, the next write is refused.
    faults.errorStatus = 5;
    rig.unit->SetFaults(faults);
    Choose(gpi, 11);  // "Start"
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    // The message names the field path, then the device's error text.
    EXPECT_EQ(rig.ui.Messages()[0].text, "Can't set parameter m_Gpi.gpi[2]:\n" + rig.Device().Error());
    // The combo goes back to the value the unit still holds.
    EXPECT_EQ(gpi->currentText(), "No Operation");
}

TEST_P(GpiPages, ExceptionPageSelectsTheDaysItsLinesWrite) {
    ASSERT_TRUE(Start(64, 0));
    ASSERT_NE(Show("CCfgOpt2"), nullptr);
    // sel index 1 is GPI 2, so the lines below write gpi[1].
    Control<CComboBoxTab>("sel")->setCurrentIndex(1);  // GPI 2
    auto* days = Control<CComboBoxTab>("ofs");
    ASSERT_NE(days, nullptr);
    days->setCurrentIndex(days->findText("9 - 16"));
    EXPECT_EQ(page->Index("ofs"), 8);
    EXPECT_EQ(Control<QLabel>("3")->text(), "<b>11</b>");

    const std::string line = "m_Option.u.opt2.gpi[sel].except[3 - 1 + ofs]";
    const FieldRef day = *FindField("m_Option.u.opt2.gpi[1].except[10].day");
    const std::vector<uint8_t> other = rig.UnitBytes(*FindField("m_Option.u.opt2.gpi[1].except[2].day"));
    Number(line + ".day")->setValue(24);
    // The day is stored as the plain value 24, not as BCD.
    EXPECT_EQ(rig.UnitBytes(day), (std::vector<uint8_t>{24}));
    EXPECT_EQ(rig.UnitBytes(*FindField("m_Option.u.opt2.gpi[1].except[2].day")), other);

    // Times are BCD numbers, capped at two digits.
    Number(line + ".time[1].hour")->setValue(17);
    Number(line + ".time[1].second")->setValue(123);
    const FieldRef hour = *FindField("m_Option.u.opt2.gpi[1].except[10].time[1].hour");
    const FieldRef second = *FindField("m_Option.u.opt2.gpi[1].except[10].time[1].second");
    // 17 is stored as 0x17, and 123 is capped and stored as 0x99.
    EXPECT_EQ(rig.UnitBytes(hour), (std::vector<uint8_t>{0x17}));
    EXPECT_EQ(rig.UnitBytes(second), (std::vector<uint8_t>{0x99}));

    // Back on the first eight, line 3 is day 3 again.
    days->setCurrentIndex(days->findText("1 - 8"));
    EXPECT_EQ(Control<QLabel>("3")->text(), "<b>3</b>");
    EXPECT_EQ(Number(line + ".day")->value(), other.at(0));
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(GpiPages, TriggerGoesToTheSelectedGpiAndARefusalNamesTheCommand) {
    ASSERT_TRUE(Start(64, 0));
    ASSERT_NE(Show("CCfgOpt2"), nullptr);
    Control<CComboBoxTab>("sel")->setCurrentIndex(3);
    Control<QPushButton>("Test")->click();
    // The selected index, 3, is the trigger number the unit receives.
    EXPECT_EQ(rig.unit->State().lastGpiTrigger, 3);
    EXPECT_TRUE(rig.ui.Messages().empty());

    sim::Faults faults;
    // With every request dropped, the trigger fails. The message quotes the command with its
    // argument name and the device's error, and it is raised as a warning.
    faults.dropAll = true;
    rig.unit->SetFaults(faults);
    Control<QPushButton>("Test")->click();
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    // The device must hold an error text, so the comparison below checks more than the prefix.
    ASSERT_FALSE(rig.Device().Error().empty());
    EXPECT_EQ(rig.ui.Messages()[0].text, "Can't send command 'DoGpiTrigger(sel)':\n" + rig.Device().Error());
    EXPECT_EQ(rig.ui.Messages()[0].icon, platform::MessageIcon::Warning);
}

// A 48-byte keyboard section has a shift key; the shifted keys never offer it.
TEST_P(GpiPages, KeyListsOfATimerUnit) {
    ASSERT_TRUE(Start(55, 4));
    ASSERT_NE(Show("CCfgKeybd"), nullptr);
    // Product 55 with time source 4 gets 124 key entries, the size of KeyFunctionList(true, true).
    // Its beeper list has 5 entries, the two-display size for time source 4.
    EXPECT_EQ(Control<CComboBoxTab>("m_Keybd.keybd.f[0]")->count(), 124);
    auto* beeper = Control<CComboBoxTab>("m_Gpi.beep.key");
    EXPECT_EQ(beeper->count(), 5);
    Choose(beeper, 242);  // "NTP Time"
    // Choosing this output code enables the beeper time.
    EXPECT_EQ(rig.UnitByte("m_Gpi.beep.key"), 242);
    EXPECT_TRUE(Control("m_Gpi.beep.time.l")->isEnabled());
    ASSERT_NE(Show("CCfgKeybdShift"), nullptr);
    // The shifted keys list 123 entries, one fewer than the unshifted keys: the shift entry
    // itself.
    EXPECT_EQ(Control<CComboBoxTab>("m_Keybd.shift.num[9]")->count(), 123);
}

// An access right is a whole byte: any value but 0 shows checked, and the box writes 1 or 0.
TEST_P(GpiPages, AccessRightsWriteTheirWholeByte) {
    // 255 and 254 are both nonzero, so both must show checked; 0 is the unchecked case.
    ASSERT_TRUE(
        StartUnit(rig, 55, 4,
                  {{"m_Keybd.right.s.timer[2]", "255"}, {"m_Keybd.right.s.tc", "254"}, {"m_Keybd.right.s.date", "0"}}));
    ASSERT_NE(Show("CCfgKeybd"), nullptr);
    // Boxes are found by object name, which is their field path.
    const auto box = [&](const char* path) { return page->findChild<QCheckBox*>(QString::fromUtf8(path)); };
    ASSERT_TRUE(box("m_Keybd.right.s.timer[2]") && box("m_Keybd.right.s.tc") && box("m_Keybd.right.s.date"));
    EXPECT_TRUE(box("m_Keybd.right.s.timer[2]")->isChecked());
    EXPECT_TRUE(box("m_Keybd.right.s.tc")->isChecked());
    EXPECT_FALSE(box("m_Keybd.right.s.date")->isChecked());

    // Clicking the box that held 255 writes 0, and clicking it again writes 1, not 255.
    box("m_Keybd.right.s.timer[2]")->click();
    EXPECT_EQ(rig.UnitByte("m_Keybd.right.s.timer[2]"), 0);
    box("m_Keybd.right.s.timer[2]")->click();
    EXPECT_EQ(rig.UnitByte("m_Keybd.right.s.timer[2]"), 1);
    box("m_Keybd.right.s.tc")->click();
    EXPECT_EQ(rig.UnitByte("m_Keybd.right.s.tc"), 0);
    box("m_Keybd.right.s.date")->click();
    EXPECT_EQ(rig.UnitByte("m_Keybd.right.s.date"), 1);
    EXPECT_TRUE(rig.ui.Messages().empty());
}

// A name takes at most seven characters and its terminator, a letter one character alone.
TEST_P(GpiPages, TimerNamesAndLettersFillTheirEntries) {
    ASSERT_TRUE(Start(26, 5));
    ASSERT_NE(Show("CCfgName"), nullptr);
    auto* name = Control<QLineEdit>("m_Name.ksb.main[1].name");
    auto* letter = Control<QLineEdit>("m_Name.ksb.main[1].letter");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(name->maxLength(), 7);
    EXPECT_EQ(letter->maxLength(), 1);
    const std::vector<uint8_t> before = rig.UnitBytes(*FindField("m_Name.ksb.main[2]"));
    // setText alone does not emit editingFinished in Qt, so the signal is emitted by hand to make
    // the page write the field.
    name->setText("Stage");
    emit name->editingFinished();
    letter->setText("S");
    emit letter->editingFinished();
    const std::vector<uint8_t> stored = rig.UnitBytes(*FindField("m_Name.ksb.main[1]"));
    // The entry is 10 bytes: the name with its terminator at the start and the letter at index 8.
    ASSERT_EQ(stored.size(), 10u);
    EXPECT_EQ(std::string(stored.begin(), stored.begin() + 6), std::string("Stage\0", 6));
    EXPECT_EQ(stored.at(8), 'S');
    // The neighbouring entry main[2] must not change.
    EXPECT_EQ(rig.UnitBytes(*FindField("m_Name.ksb.main[2]")), before);
    EXPECT_TRUE(rig.ui.Messages().empty());
}

// Every GPI test runs over both links.
INSTANTIATE_TEST_SUITE_P(Links, GpiPages, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

}  // namespace
}  // namespace zbrv::testing
