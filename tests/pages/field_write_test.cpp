// A control change reaches the unit at once, field by field; a refusal is shown and undone.
#include <QComboBox>
#include <QLineEdit>

#include "page_rig.h"
#include "pages/cfg_system.h"
#include "pages/code_table.h"

namespace zbrv::testing {
namespace {

using platform::MessageIcon;

class FieldWrite : public ::testing::TestWithParam<Via> {
protected:
    FieldWrite() : rig(GetParam()) {}

    void SetUp() override {
        sim::UnitSpec unitSpec;
        unitSpec.product = 26;  // a PoE unit: its System page has the PoE setting
        ASSERT_TRUE(rig.StartAndConnect(unitSpec));
        page = rig.Show<CCfgSystemPoe>("CCfgSystemPoe");
        ASSERT_NE(page, nullptr);
        poe = qobject_cast<CComboBoxTab*>(page->BoundWidget("m_System.f3.b", Bits(0, 2)));
        name = qobject_cast<QLineEdit*>(page->BoundWidget("m_System.name"));
        ASSERT_NE(poe, nullptr);
        ASSERT_NE(name, nullptr);
        rig.ui.Clear();
        rig.unit->ClearRequests();
    }

    uint8_t ImageByte(std::string_view path) { return rig.Device().Setup()[FindField(path)->imageOffset]; }

    void SelectCode(int code) { Pick(poe, FindCode(poe->Table(), code)); }

    // Sets the text and leaves the edit, as the operator does.
    void TypeName(const QString& text) {
        name->setText(text);
        emit name->editingFinished();
    }

    PageRig rig;
    CCfgSystemPoe* page = nullptr;
    CComboBoxTab* poe = nullptr;
    QLineEdit* name = nullptr;
};

TEST_P(FieldWrite, BitGroupChangeReachesUnitAndKeepsTheOtherBits) {
    // Bits 3..7 of the byte belong to nobody on this page; they must survive.
    rig.Device().Setup()[FindField("m_System.f3.b")->imageOffset] |= 0xA8;
    SelectCode(3);  // "0.6 Watts"
    EXPECT_EQ(ImageByte("m_System.f3.b"), 0xA8 | 3);
    EXPECT_EQ(rig.UnitByte("m_System.f3.b"), 0xA8 | 3);
    EXPECT_EQ(rig.ConfigWriteCount(), 1u);
    EXPECT_TRUE(rig.sheet->IsModified());
    EXPECT_TRUE(page->IsPageModified());
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(FieldWrite, SelectingTheStoredValueSendsNothing) {
    SelectCode(2);
    rig.unit->ClearRequests();
    rig.sheet->SetModified(false);
    poe->setCurrentIndex(-1);
    SelectCode(2);
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    EXPECT_FALSE(rig.sheet->IsModified());
}

TEST_P(FieldWrite, TextTakesTerminatorOnlyWhenItFits) {
    const FieldRef field = *FindField("m_System.name");
    TypeName("ABC");
    std::vector<uint8_t> bytes = rig.UnitBytes(field);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("ABC\0", 4));
    EXPECT_EQ(rig.sheet->nameChanges, 1);

    TypeName("0123456789");  // the whole capacity: no terminator
    bytes = rig.UnitBytes(field);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), "0123456789");
    EXPECT_EQ(rig.Device().Setup()[field.imageOffset + 10], 0);  // the 11th byte was never part of it
    EXPECT_EQ(name->maxLength(), 10);

    rig.unit->ClearRequests();
    TypeName("0123456789");  // unchanged: nothing sent
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Links, FieldWrite, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

// The simulator refuses through its status byte on USB; the refusal text is the link's.
TEST(FieldRefusal, ShowsTheFieldAndErrorAndRestoresTheOldValue) {
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.product = 26;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    auto* page = rig.Show<CCfgSystemPoe>("CCfgSystemPoe");
    auto* poe = qobject_cast<CComboBoxTab*>(page->BoundWidget("m_System.f3.b", Bits(0, 2)));
    ASSERT_NE(poe, nullptr);
    const FieldRef field = *FindField("m_System.f3.b");
    const uint8_t before = rig.Device().Setup()[field.imageOffset];
    rig.ui.Clear();

    sim::Faults faults;
    faults.errorStatus = 5;
    rig.unit->SetFaults(faults);
    Pick(poe, FindCode(poe->Table(), 4));

    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_FALSE(rig.Device().Error().empty());
    EXPECT_EQ(messages[0].text, "Can't set parameter m_System.f3.b:\n" + rig.Device().Error());
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(rig.Device().Setup()[field.imageOffset], before);
    EXPECT_EQ(poe->SelectedCode(), before & 7);  // the control shows the restored value
    EXPECT_TRUE(rig.sheet->IsModified());        // an attempt marks the sheet all the same
}

// A refused text keeps the new text in the image.
TEST(FieldRefusal, RefusedTextStaysInTheImage) {
    PageRig rig(Via::Usb);
    ASSERT_TRUE(rig.StartAndConnect({}));
    auto* page = rig.Show<CCfgSystem>("CCfgSystem");
    auto* name = qobject_cast<QLineEdit*>(page->BoundWidget("m_System.name"));
    ASSERT_NE(name, nullptr);
    rig.ui.Clear();
    sim::Faults faults;
    faults.errorStatus = 5;
    rig.unit->SetFaults(faults);
    name->setText("Hall");
    emit name->editingFinished();
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    EXPECT_EQ(rig.ui.Messages()[0].text.rfind("Can't set parameter m_System.name:\n", 0), 0u);
    EXPECT_EQ(ReadText(rig.Device().Setup(), *FindField("m_System.name")), "Hall");
}

// USB with the port closed: every write succeeds at once and changes only memory.
TEST(FieldWriteOffline, ChangesOnlyMemory) {
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.product = 26;
    ASSERT_TRUE(rig.Start(unitSpec));  // attached, never connected
    auto* page = rig.Show<CCfgSystemPoe>("CCfgSystemPoe");
    auto* poe = qobject_cast<CComboBoxTab*>(page->BoundWidget("m_System.f3.b", Bits(0, 2)));
    ASSERT_NE(poe, nullptr);
    Pick(poe, FindCode(poe->Table(), 1));
    EXPECT_EQ(rig.Device().Setup()[FindField("m_System.f3.b")->imageOffset] & 7, 1);
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    EXPECT_TRUE(rig.ui.Messages().empty());
    EXPECT_TRUE(rig.sheet->IsModified());
}

}  // namespace
}  // namespace zbrv::testing
