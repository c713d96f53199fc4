// Every page as a screen reader reads it: each interactive control has a name (its label, or
// for controls without a label beside them the line's and the part's captions), and Tab goes
// through the page in the order of its layout.
#include <QAccessible>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>

#include "framework_page.h"
#include "page_rig.h"
#include "pages/cfg_ksb.h"
#include "pages/page_registry.h"
#include "support/accessible_walk.h"

namespace zbrv::testing {
namespace {

using test::SpokenNameOf;

void ExpectReadable(QWidget* page) {
    TestApp().processEvents();
    EXPECT_EQ(test::NamelessControls(page), std::vector<std::string>{});
    EXPECT_EQ(test::TabOrderFaults(page), std::vector<std::string>{});
}

class SpokenNames : public ::testing::TestWithParam<std::string> {};

TEST_P(SpokenNames, EveryControlHasANameAndTabFollowsTheLayout) {
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.product = 26;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    rig.sheet->resize(900, 700);
    rig.sheet->show();
    CPropertyPageCfg* page = rig.Show(GetParam());
    ASSERT_NE(page, nullptr);
    ExpectReadable(page);
}

std::vector<std::string> RegisteredPages() {
    std::vector<std::string> names;
    for (const std::string_view name : PageClasses()) names.emplace_back(name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Registry, SpokenNames, ::testing::ValuesIn(RegisteredPages()),
                         [](const auto& tested) { return tested.param; });

// The framework's own page holds every kind of control, and a dialog of fields.
TEST(SpokenNamesOfEveryKind, NameTheControlsAndThePartsOfATime) {
    PageRig rig(Via::Usb);
    ASSERT_TRUE(rig.StartAndConnect({}));
    rig.sheet->show();
    auto* page = new FrameworkPage;
    rig.sheet->AddPage(page, page->Caption());
    rig.sheet->SetActivePage(rig.sheet->PageIndex(page));
    ExpectReadable(page);
    EXPECT_GT(test::TabOrder(page).size(), 10u);  // the walk saw the page's controls

    // The parts of a time, after the label of its row.
    const QList<QSpinBox*> offset = page->BoundWidget("m_KsbMaster.item[ksbgItem].offset.l")->findChildren<QSpinBox*>();
    ASSERT_EQ(offset.size(), 4);
    const char* parts[] = {"Offset, hours", "Offset, minutes", "Offset, seconds", "Offset, frames"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SpokenNameOf(offset[i]), parts[i]);
    // A swatch has no text of its own: its label names it.
    EXPECT_EQ(SpokenNameOf(page->BoundWidget("m_Hdmi.red")), "R");

    bool walked = false;
    const ScopedDialogRunner look([&](QDialog& dialog) {
        EXPECT_EQ(test::NamelessControls(&dialog), std::vector<std::string>{});
        walked = true;
        return int{QDialog::Rejected};
    });
    qobject_cast<QPushButton*>(page->BoundWidget("Addresses..."))->click();
    EXPECT_TRUE(walked);
}

// A line whose heading follows a selector is read by the heading it shows now.
TEST(SpokenNamesOfEveryKind, FollowTheLineHeading) {
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.product = 26;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    CPropertyPageCfg* page = rig.Show("CCfgOpt2");
    ASSERT_NE(page, nullptr);
    QWidget* month = page->BoundWidget("m_Option.u.opt2.gpi[sel].except[3 - 1 + ofs].month");
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(SpokenNameOf(month), "3, Month");
    page->SelectIndex("ofs", 8);  // the exception days 9 to 16
    EXPECT_EQ(SpokenNameOf(month), "11, Month");
}

// Controls in rows and lines are read with their row's or line's caption.
struct NamedControl {
    const char* page;
    const char* path;
    BitGroup bits;
    int part;  // the number of a time (-1: the control itself)
    const char* name;
};

const NamedControl kNamedControls[] = {
    {"CCfgName", "m_Name.ksb.timer[2].name", kWholeField, -1, "Timer C, Name"},
    {"CCfgName", "m_Name.timer.local.letter", kWholeField, -1, "Local, Letter"},
    {"CCfgGpi", "m_Gpi.gpiTime[1].l", kWholeField, 1, "Time, minutes"},
    {"CCfgKeybd", "m_Gpi.beep.time.l", kWholeField, 0, "Time, hours"},
    {"CCfgRealtime", "m_Realtime.timezone.local[loc].dstEnd.f2.b", Bits(3, 6), -1, "DST End, Month"},
    {"CCfgRealtime", "m_Realtime.timezone.reference.offsetFromUtc.f1.b", Bit(0), -1, "Offset from UTC, Sign"},
    {"CCfgOpt2", "m_Option.u.opt2.gpi[sel].sa[1].minute", kWholeField, 0, "Saturday, Time 2, Minute"},
    {"CCfgOpt2", "m_Option.u.opt2.gpi[sel].enable.b", Bit(4), -1, "Sunday, Time 1"},
    {"CCfgOpt2", "m_Option.u.opt2.gpi[sel].except[3 - 1 + ofs].month", kWholeField, -1, "3, Month"},
    {"CCfgDisplay119", "m_Display119.disp[1].f1.b", Bits(0, 3), -1, "Display 2, Bright"},
};

class NamedControlTest : public ::testing::TestWithParam<NamedControl> {};

TEST_P(NamedControlTest, IsReadWithItsRowOrLine) {
    const NamedControl& c = GetParam();
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.product = 26;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    rig.sheet->show();
    CPropertyPageCfg* page = rig.Show(c.page);
    ASSERT_NE(page, nullptr);
    QWidget* control = page->BoundWidget(c.path, c.bits);
    ASSERT_NE(control, nullptr);
    if (c.part >= 0) control = control->findChildren<QSpinBox*>().at(c.part);
    EXPECT_EQ(SpokenNameOf(control), c.name);
}

INSTANTIATE_TEST_SUITE_P(Rows, NamedControlTest, ::testing::ValuesIn(kNamedControls), [](const auto& tested) {
    std::string name = std::string(tested.param.page) + "_" + std::to_string(tested.index);
    return name;
});

// The time-zone controls of the KSB master's items are the page's own.
TEST(SpokenNamesOfTheKsbMaster, ZoneControlsAreReadWithTheirRow) {
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.product = 26;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    auto* page = rig.Show<CCfgKsbMaster>("CCfgKsbMaster");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(SpokenNameOf(page->ZoneControl("dstStart.f1.b", Bits(0, 2))), "DST Start, Week");
    EXPECT_EQ(SpokenNameOf(page->ZoneControl("dstEnd.f2.b", Bits(0, 2))), "DST End, Day");
    EXPECT_EQ(SpokenNameOf(page->ZoneControl("dstOffset.f1.b", Bit(0))), "DST Bias, Sign");
    EXPECT_EQ(SpokenNameOf(page->ZoneControl("offsetFromUtc.f2.b", Bits(0, 4))), "Offset from UTC, Hours");
}

}  // namespace
}  // namespace zbrv::testing
