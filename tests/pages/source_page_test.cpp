// The source pages: the offered sources store their codes, and a change asks the sheet to
// rebuild the pages after the active one.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

#include "page_rig.h"

namespace zbrv::testing {
namespace {

// One case of the suite: the page class to show and the codes its buttons store. The size check
// before any click makes the count of codes equal the page's count of buttons.
struct SourceCase {
    const char* page;
    std::vector<int> codes;  // what each button stores, in button order
};

class SourcePage : public ::testing::TestWithParam<SourceCase> {};

// Returns the radio buttons inside the group box bound to m_System.timeSource, in findChildren
// order, which the case's codes follow. Returns an empty list when that binding is no group box,
// so the size check fails instead of a null being dereferenced.
std::vector<QRadioButton*> Buttons(CPropertyPageCfg* page) {
    auto* box = qobject_cast<QGroupBox*>(page->BoundWidget("m_System.timeSource"));
    if (!box) return {};
    const QList<QRadioButton*> buttons = box->findChildren<QRadioButton*>();
    return {buttons.begin(), buttons.end()};
}

// Each click is checked against the byte read back from the simulated unit, so a write that stays
// in the device's image fails. Only a click on a button that was unchecked counts as a change.
// Example: for CCfgSourceEth {4, 5} with button 0 checked at first, its click leaves rebuilds at 0
// and the second click makes it 1.
TEST_P(SourcePage, EachButtonStoresItsCodeAndAChangeRebuilds) {
    PageRig rig(Via::Usb);
    ASSERT_TRUE(rig.StartAndConnect({}));
    CPropertyPageCfg* page = rig.Show(GetParam().page);
    ASSERT_NE(page, nullptr);
    const std::vector<QRadioButton*> buttons = Buttons(page);
    ASSERT_EQ(buttons.size(), GetParam().codes.size());
    int rebuilds = 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
        const int code = GetParam().codes[i];
        const bool wasChecked = buttons[i]->isChecked();
        buttons[i]->click();
        EXPECT_EQ(rig.UnitByte("m_System.timeSource"), code) << buttons[i]->text().toStdString();
        if (!wasChecked) ++rebuilds;
        EXPECT_EQ(rig.sheet->rebuilds, rebuilds);
    }
    // The stored source checks its button when the page is shown again.
    page->ShowValues();
    // The last click stored the last button's code, so that button is the one ShowValues must
    // check.
    EXPECT_TRUE(buttons.back()->isChecked());
}

// Each test is named after its page class. CCfgSourceIrig {7, 2, 3} shows that codes need not rise
// in button order.
INSTANTIATE_TEST_SUITE_P(Pages, SourcePage,
                         ::testing::Values(SourceCase{"CCfgSourceEth", {4, 5}},
                                           SourceCase{"CCfgSourceEthLtc", {0, 1, 2, 3, 4, 5, 7, 11, 12}},
                                           SourceCase{"CCfgSourceEthLtcRv", {0, 1, 2, 4, 5, 7}},
                                           SourceCase{"CCfgSourceEthLtcHxr", {0, 1, 4, 5, 10}},
                                           SourceCase{"CCfgSourceEthMaster", {4, 5, 6}},
                                           SourceCase{"CCfgSourceLtc", {0, 1, 2, 3}},
                                           SourceCase{"CCfgSourceIrig", {7, 2, 3}},
                                           SourceCase{"CCfgSourceLtcIrig", {1, 7}}),
                         [](const auto& tested) { return std::string(tested.param.page); });

// Code 12 is not among CCfgSourceIrig's codes (7, 2, 3), so ShowValues must leave every button
// unchecked and ask for no rebuild.
TEST(SourcePageShow, SourceThePageDoesNotOfferChecksNoButton) {
    PageRig rig(Via::Usb);
    ASSERT_TRUE(rig.StartAndConnect({}));
    rig.Device().Setup()[FindField("m_System.timeSource")->imageOffset] = 12;
    CPropertyPageCfg* page = rig.Show("CCfgSourceIrig");
    ASSERT_NE(page, nullptr);
    // The page read m_System again; put the source the page lacks back and show it.
    rig.Device().Setup()[FindField("m_System.timeSource")->imageOffset] = 12;
    page->ShowValues();
    for (QRadioButton* button : Buttons(page)) EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(rig.sheet->rebuilds, 0);
}

// The unit refuses the write with error status 3. The page must then keep the image byte, uncheck
// the clicked button again and show exactly one message that ends in the device's own error text.
TEST(SourcePageShow, RefusedChangeDoesNotRebuild) {
    PageRig rig(Via::Usb);
    ASSERT_TRUE(rig.StartAndConnect({}));
    CPropertyPageCfg* page = rig.Show("CCfgSourceLtcIrig");
    const std::vector<QRadioButton*> buttons = Buttons(page);
    ASSERT_EQ(buttons.size(), 2u);
    const uint8_t before = rig.UnitByte("m_System.timeSource");
    sim::Faults faults;
    faults.errorStatus = 3;
    rig.unit->SetFaults(faults);
    // Takes whichever button is unchecked, so the click is a change the page tries to write.
    QRadioButton* other = buttons[0]->isChecked() ? buttons[1] : buttons[0];
    other->click();
    EXPECT_EQ(rig.sheet->rebuilds, 0);
    EXPECT_EQ(rig.Device().Setup()[FindField("m_System.timeSource")->imageOffset], before);
    EXPECT_FALSE(other->isChecked());
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    EXPECT_EQ(rig.ui.Messages()[0].text, "Can't set parameter m_System.timeSource:\n" + rig.Device().Error());
}

}  // namespace
}  // namespace zbrv::testing
