// A page that is only a declaration: each control kind fills from the image and writes its
// field, with the page's index names resolved.
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include "model/value_lists.h"
#include "page_rig.h"
#include "pages/code_table.h"
#include "pages/declared_page.h"

namespace zbrv::testing {
namespace {

// Reads the time source from the page's own image and asks for that source's mode list. A source
// that cannot be read counts as 0. The combo below calls this again on each fill, so when the
// image's source changes and ShowValues runs, the offered modes change with it, as the time-source
// test shows.
CodeTable ModesOfSource(const CPropertyPageCfg& page) {
    return lists::DisplayModeList(static_cast<int>(page.FieldBits("m_System.timeSource").value_or(0)), false);
}

// True while bit 0 of the entry's f4 byte is clear; an unreadable field also counts as off,
// because value_or(0) yields 0. As the enable rule of "Digits" it makes that spin box usable only
// without automatic brightness, and EnableRuleFollowsTheFieldItReads checks both ways of changing
// the bit.
bool AutoBrightnessOff(const CPropertyPageCfg& page) {
    return page.FieldBits("m_Display.disp[m_Idx].f4.b", Bit(0)).value_or(0) == 0;
}

// The sections the declaration names. Together they hold every field the bindings and rules below
// use: the time source, the display entries, the read side's address, the generator's user bits
// and the real-time zone block.
constexpr SetupSection kReads[] = {SetupSection::System, SetupSection::Display, SetupSection::Read, SetupSection::Gen,
                                   SetupSection::Realtime};
// One binding per control kind. Each path with m_Idx resolves through the page's display index, so
// the same declaration edits whichever entry the page shows. Spin carries its own range and Combo
// takes a function that builds its list from the page.
const FieldBinding kControls[] = {
    Spin("Address", "m_Display.disp[m_Idx].address", kWholeField, 0, 255),
    Check("Auto Brightness", "m_Display.disp[m_Idx].f4.b", 0),
    Combo("Display", "m_Display.disp[m_Idx].f2.b", Bits(0, 3), &ModesOfSource, 6),
    // Wider than its four bits on purpose: 16 and more do not fit.
    When(Spin("Digits", "m_Display.disp[m_Idx].f1.b", Bits(0, 3), 0, 31), &AutoBrightnessOff),
    Ip("Source IP", "m_Read.rtpr.remoteIp"),
    Hex("User Bits", "m_Gen.ltc.channel[0].user.l"),
};
// Caption, read sections and bindings make up the whole page; CDeclaredPage builds its controls
// from this declaration alone.
const PageDeclaration kTestPage{"Display", kReads, kControls};

// The declared page with the command helper in reach.
class TestPage final : public CDeclaredPage {
public:
    // The using declarations below lift the protected CommandSent and WriteBlock into public view,
    // so the tests can call them directly.
    TestPage() : CDeclaredPage(kTestPage) {}
    using CPropertyPageCfg::CommandSent;
    using CPropertyPageCfg::WriteBlock;

protected:
    // The second local time zone is the one in view.
    std::optional<int> IndexValue(std::string_view indexName) const override {
        // Only the name "loc" is answered here. Because of it, "m_Realtime.timezone.local[loc]"
        // resolves to local[1], as BlockGoesAsOneAndARefusedBlockIsPutBack checks.
        if (indexName == "loc") return 1;
        // Every other name, m_Idx among them, is left to the base page, which the fixture drives
        // with SetDisplayIndex(1).
        return CDeclaredPage::IndexValue(indexName);
    }
};

// Parameterised on the link, so each test below runs once over USB and once over LAN.
class DeclaredPage : public ::testing::TestWithParam<Via> {
protected:
    DeclaredPage() : rig(GetParam()) {}

    void SetUp() override {
        // An assertion failure here stops SetUp, and gtest then skips the test body.
        ASSERT_TRUE(rig.StartAndConnect({}));
        page = new TestPage;
        // The index is set before the page joins the sheet and becomes active. Every m_Idx binding
        // therefore addresses display entry 1 from the very first fill.
        page->SetDisplayIndex(1);
        rig.sheet->AddPage(page, page->Caption());
        rig.sheet->SetActivePage(rig.sheet->PageIndex(page));
        // Messages and the unit's request log are cleared after the connect and the first fill.
        // ConfigWriteCount and Messages() then count only what each test itself causes.
        rig.ui.Clear();
        rig.unit->ClearRequests();
    }

    // Resolves a member of display entry 1 apart from the page. The tests can then check the
    // unit's bytes for the same entry the page should be editing.
    FieldRef Display1(std::string_view member) {
        return *FindField("m_Display.disp[m_Idx]." + std::string(member), {{"m_Idx", 1}});
    }

    PageRig rig;
    TestPage* page = nullptr;
};

TEST_P(DeclaredPage, SpinAndCheckWriteTheEntryOfTheDisplayIndex) {
    auto* address = qobject_cast<QSpinBox*>(page->BoundWidget("m_Display.disp[m_Idx].address"));
    auto* autoBright = qobject_cast<QCheckBox*>(page->BoundWidget("m_Display.disp[m_Idx].f4.b", Bit(0)));
    ASSERT_NE(address, nullptr);
    ASSERT_NE(autoBright, nullptr);
    // The unit's f4 byte before the change, read from the unit rather than from the page's image.
    const uint8_t f4 = rig.UnitBytes(Display1("f4.b")).at(0);

    address->setValue(42);
    // The box is set to the opposite of the unit's bit 0 so the state really changes. If the state
    // stayed the same, Qt would emit no toggle and nothing would be written.
    autoBright->setChecked(!(f4 & 1));
    EXPECT_EQ(rig.UnitBytes(Display1("address")).at(0), 42);
    // Only bit 0 flips, so the byte equals the old one XOR 1. For example, 0x04 becomes 0x05.
    EXPECT_EQ(rig.UnitBytes(Display1("f4.b")).at(0), f4 ^ 1);
    // Display 0 was not touched.
    EXPECT_EQ(rig.Device().Setup()[FindField("m_Display.disp[0].address")->imageOffset],
              rig.UnitBytes(*FindField("m_Display.disp[0].address")).at(0));
    // Exactly two writes: one for the address and one for the f4 byte.
    EXPECT_EQ(rig.ConfigWriteCount(), 2u);
}

// The spin range of 0..31 is wider than the four bits 0..3 the binding stores.
TEST_P(DeclaredPage, ValueTooWideForItsBitsIsNotSentAndStaysCut) {
    auto* digits = qobject_cast<QSpinBox*>(page->BoundWidget("m_Display.disp[m_Idx].f1.b", Bits(0, 3)));
    ASSERT_NE(digits, nullptr);
    const FieldRef f1 = Display1("f1.b");
    const uint8_t unitBefore = rig.UnitBytes(f1).at(0);
    digits->setValue(21);  // 0b10101: bits 0..3 keep 5
    // 21 does not fit in four bits, so no request goes out at all.
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    // The image keeps only the cut value: 21 & 0x0F = 5, while the high nibble of the byte stays
    // as it was.
    EXPECT_EQ(rig.Device().Setup()[f1.imageOffset] & 0x0F, 5);
    EXPECT_EQ(rig.Device().Setup()[f1.imageOffset] & 0xF0, unitBefore & 0xF0);
    // The unit itself still holds its old byte.
    EXPECT_EQ(rig.UnitBytes(f1).at(0), unitBefore);
}

TEST_P(DeclaredPage, ListDependsOnTheTimeSourceAndUnlistedCodeShowsTheFallback) {
    auto* mode = qobject_cast<CComboBoxTab*>(page->BoundWidget("m_Display.disp[m_Idx].f2.b", Bits(0, 3)));
    ASSERT_NE(mode, nullptr);
    SetupImageBytes& image = rig.Device().Setup();
    image[FindField("m_System.timeSource")->imageOffset] = 3;
    // Written straight into the image, so no request is sent; ShowValues then rebuilds the list
    // for source 3.
    image[Display1("f2.b").imageOffset] = 0x5C;  // ring 5, mode 12: not offered with source 3
    page->ShowValues();
    ASSERT_EQ(mode->count(), 2);
    // Mode 12 is not in source 3's two-entry list, so the combo shows its fallback caption instead
    // of a code.
    EXPECT_EQ(mode->currentText(), "KSB Slave");
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);  // showing writes nothing

    image[FindField("m_System.timeSource")->imageOffset] = 5;
    page->ShowValues();
    Pick(mode, "Main 1");
    // With source 5, "Main 1" stores mode 11. The ring nibble 5 from 0x5C stays, so the unit's
    // byte becomes 0x5B.
    EXPECT_EQ(rig.UnitBytes(Display1("f2.b")).at(0), 0x50 | 11);
}

TEST_P(DeclaredPage, AddressWritesEachChangedOctet) {
    auto* ip = qobject_cast<QLineEdit*>(page->BoundWidget("m_Read.rtpr.remoteIp"));
    ASSERT_NE(ip, nullptr);
    const FieldRef field = *FindField("m_Read.rtpr.remoteIp");
    // Text alone does not write; editingFinished is what makes the page parse the address and send
    // it.
    ip->setText("239.1.2.3");
    emit ip->editingFinished();
    const std::vector<uint8_t> unit = rig.UnitBytes(field);
    // The four octets are stored in the order they are written, 239 first.
    EXPECT_EQ(unit, (std::vector<uint8_t>{239, 1, 2, 3}));
    page->ShowValues();
    EXPECT_EQ(ip->text(), "239.1.2.3");

    rig.unit->ClearRequests();
    ip->setText("239.1.2.9");
    emit ip->editingFinished();
    EXPECT_EQ(rig.ConfigWriteCount(), 1u);

    rig.unit->ClearRequests();
    ip->setText("not an address");
    emit ip->editingFinished();
    // Text that is no address sends nothing, and the edit goes back to the last valid value.
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    EXPECT_EQ(ip->text(), "239.1.2.9");
}

TEST_P(DeclaredPage, HexDigitsWriteTheWholeNumber) {
    auto* user = qobject_cast<QLineEdit*>(page->BoundWidget("m_Gen.ltc.channel[0].user.l"));
    ASSERT_NE(user, nullptr);
    const FieldRef field = *FindField("m_Gen.ltc.channel[0].user.l");
    user->setText("12ab34CD");
    emit user->editingFinished();
    // The text is read as one 32-bit hex number, case ignored, and stored least significant byte
    // first: 0x12AB34CD becomes CD 34 AB 12.
    EXPECT_EQ(rig.UnitBytes(field), (std::vector<uint8_t>{0xCD, 0x34, 0xAB, 0x12}));
    page->ShowValues();
    // Showing the value again writes the digits in upper case.
    EXPECT_EQ(user->text(), "12AB34CD");
}

TEST_P(DeclaredPage, BlockGoesAsOneAndARefusedBlockIsPutBack) {
    const std::optional<FieldRef> zone = page->Field("m_Realtime.timezone.local[loc]");
    ASSERT_TRUE(zone);
    // The field keeps its pattern with the index name and carries the resolved path beside it.
    EXPECT_EQ(zone->pattern, "m_Realtime.timezone.local[loc]");
    EXPECT_EQ(zone->path, "m_Realtime.timezone.local[1]");  // the page's index
    const std::vector<uint8_t> record = {0x3D, 0x01, 0x00, 0x01, 0x2D, 0x1B, 0x00, 0x2D, 0x53, 0x00, 0x01};
    // All eleven bytes go to the unit in a single config write.
    ASSERT_EQ(page->WriteBlock(*zone, record), WriteOutcome::Written);
    EXPECT_EQ(rig.UnitBytes(*zone), record);
    EXPECT_EQ(rig.ConfigWriteCount(), 1u);
    // A block equal to what the image already holds is reported as Unchanged and sends nothing.
    EXPECT_EQ(page->WriteBlock(*zone, record), WriteOutcome::Unchanged);
    EXPECT_EQ(rig.ConfigWriteCount(), 1u);

    if (!rig.IsUsb()) return;  // the simulator refuses through the USB status byte
    sim::Faults faults;
    faults.errorStatus = 7;
    rig.unit->SetFaults(faults);
    std::vector<uint8_t> other = record;
    // The first byte is changed so the block differs from the image; an equal block would stop at
    // Unchanged before any request could be refused.
    other[0] = 0x00;
    EXPECT_EQ(page->WriteBlock(*zone, other), WriteOutcome::Refused);
    const uint8_t* image = rig.Device().Setup().data() + zone->imageOffset;
    // After the refusal the image holds the earlier record again, not the refused one.
    EXPECT_EQ(std::vector<uint8_t>(image, image + zone->width), record);
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    // The message names the resolved path, local[1], not the pattern, followed by the device's
    // error.
    EXPECT_EQ(rig.ui.Messages()[0].text, "Can't set parameter m_Realtime.timezone.local[1]:\n" + rig.Device().Error());
}

TEST_P(DeclaredPage, EnableRuleFollowsTheFieldItReads) {
    auto* autoBright = qobject_cast<QCheckBox*>(page->BoundWidget("m_Display.disp[m_Idx].f4.b", Bit(0)));
    auto* digits = page->BoundWidget("m_Display.disp[m_Idx].f1.b", Bits(0, 3));
    ASSERT_NE(autoBright, nullptr);
    ASSERT_NE(digits, nullptr);
    // Clicking the box changes the field, and the rule is checked again at once.
    autoBright->setChecked(true);
    EXPECT_FALSE(digits->isEnabled());
    autoBright->setChecked(false);
    EXPECT_TRUE(digits->isEnabled());
    // Here the bit is set in the image only, with no write. ShowValues is what applies the enable
    // rule afresh.
    rig.Device().Setup()[Display1("f4.b").imageOffset] |= 1;
    page->ShowValues();
    EXPECT_FALSE(digits->isEnabled());
}

// CommandSent does not send anything; it reports a result the caller already has. False gives one
// warning naming the command, true stays silent.
TEST_P(DeclaredPage, RefusedCommandNamesItselfAndTheError) {
    sim::Faults faults;
    // With every request dropped, DoGpiTrigger(1) returns false and the device keeps an error
    // text.
    faults.dropAll = true;  // no answer at all
    rig.unit->SetFaults(faults);
    EXPECT_FALSE(page->CommandSent("DoGpiTrigger(sel)", rig.Device().DoGpiTrigger(1)));
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    ASSERT_FALSE(rig.Device().Error().empty());
    EXPECT_EQ(rig.ui.Messages()[0].text, "Can't send command 'DoGpiTrigger(sel)':\n" + rig.Device().Error());
    EXPECT_EQ(rig.ui.Messages()[0].icon, platform::MessageIcon::Warning);
    rig.ui.Clear();
    EXPECT_TRUE(page->CommandSent("DoGpiTrigger(sel)", true));
    EXPECT_TRUE(rig.ui.Messages().empty());
}

// ViaName turns each parameter into the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Links, DeclaredPage, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

}  // namespace
}  // namespace zbrv::testing
