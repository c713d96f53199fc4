// The framework's controls beyond plain fields, on a declared page against the simulated unit
// over both links: status texts and polling, BCD times, built lists, rules for labels and
// visibility, selectors, commands, the colour swatch and dialogs of several fields.
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "framework_page.h"
#include "page_rig.h"

namespace zbrv::testing {
namespace {

class FrameworkControls : public ::testing::TestWithParam<Via> {
protected:
    FrameworkControls() : rig(GetParam()) {}

    // Every test starts connected with the unit reporting state 7, before the page exists, so the
    // page's first status read can be checked as "State 7". Messages and requests are cleared last
    // so each test counts only the writes its own actions cause.
    void SetUp() override {
        ASSERT_TRUE(rig.StartAndConnect({}));
        ASSERT_TRUE(SetUnitState(7));
        page = new FrameworkPage;
        rig.sheet->AddPage(page, page->Caption());
        rig.sheet->SetActivePage(rig.sheet->PageIndex(page));
        rig.ui.Clear();
        rig.unit->ClearRequests();
    }

    // What the unit reports in byte 1 of its status m_System section.
    bool SetUnitState(uint8_t state) {
        // Writes byte 1 of the simulator's status System section, the byte SystemState formats;
        // false when the simulator refuses it.
        return rig.unit->SetStatusBytes(StatusEntryIndex(Layout(StatusSection::System).entryOffset), 1, {state});
    }
    template <class Widget = QWidget>
    Widget* Control(std::string_view name, const BitGroup& bits = kWholeField) {
        return qobject_cast<Widget*>(page->BoundWidget(name, bits));
    }
    // Label that the page's form layout pairs with the control, used to check run-time captions
    // and hiding; nullptr when the page has no form layout.
    QLabel* LabelOf(QWidget* control) {
        auto* form = page->findChild<QFormLayout*>();
        return form ? qobject_cast<QLabel*>(form->labelForField(control)) : nullptr;
    }
    // The BCD control's spin boxes in layout order: hours first and frames last, so index 3 drives
    // the field's lowest byte.
    std::vector<QSpinBox*> Spins(std::string_view name) {
        const QList<QSpinBox*> spins = Control(name)->findChildren<QSpinBox*>();
        return {spins.begin(), spins.end()};
    }
    // Resolves a KSB item record with ksbgItem bound to the given number, independent of where the
    // page's selector stands.
    FieldRef Item(int item, std::string_view member) {
        return *FindField("m_KsbMaster.item[ksbgItem]." + std::string(member), {{"ksbgItem", item}});
    }
    // A reference into the device's setup image: tests poke bytes here without sending anything,
    // then call ShowValues to make the page read them.
    uint8_t& ImageByte(std::string_view path) { return rig.Device().Setup()[FindField(path)->imageOffset]; }
    std::string StatusShown() { return Control<QLabel>("Unit")->text().toStdString(); }

    PageRig rig;
    FrameworkPage* page = nullptr;
};

TEST_P(FrameworkControls, StatusIsReadOnShowAndPolledOnlyWhileVisibleAndConnected) {
    // The page read the status when it was shown in SetUp, although the timer has not yet run.
    EXPECT_EQ(StatusShown(), "State 7");
    // The sheet is not on screen yet: nothing polls.
    ASSERT_NE(page->PollTimer(), nullptr);
    EXPECT_FALSE(page->PollTimer()->isActive());

    rig.sheet->show();
    ASSERT_TRUE(page->isVisible());
    EXPECT_TRUE(page->PollTimer()->isActive());
    ASSERT_TRUE(SetUnitState(9));
    // qWaitFor spins the event loop for up to 5000 ms, so a real timer tick must fetch and show
    // the new state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return StatusShown() == "State 9"; }, 5000));
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);

    // Another page in front: the timer stops.
    auto* other = new QWidget;
    rig.sheet->AddPage(other, "Other");
    rig.sheet->SetActivePage(rig.sheet->PageIndex(other));
    EXPECT_FALSE(page->PollTimer()->isActive());
    rig.sheet->SetActivePage(rig.sheet->PageIndex(page));
    EXPECT_TRUE(page->PollTimer()->isActive());

    // A poll the unit does not answer shows no message and keeps the values.
    sim::Faults faults;
    faults.dropAll = true;
    rig.unit->SetFaults(faults);
    ASSERT_TRUE(SetUnitState(10));
    // PollStatus is called directly rather than waiting for a tick, so the dropped request is
    // certain to have happened before the checks.
    page->PollStatus();
    EXPECT_EQ(StatusShown(), "State 9");
    EXPECT_TRUE(page->PollTimer()->isActive());
    rig.unit->SetFaults({});

    // The unit goes away: the next tick stops polling and shows what was read last.
    rig.Device().Disconnect();
    ASSERT_TRUE(SetUnitState(11));
    rig.unit->ClearRequests();
    page->PollStatus();
    EXPECT_FALSE(page->PollTimer()->isActive());
    EXPECT_EQ(StatusShown(), "State 9");
    EXPECT_TRUE(rig.unit->Requests().empty());
    EXPECT_TRUE(rig.ui.Messages().empty());
    rig.sheet->hide();
}

// A sheet that edits a file with no unit offers no commands, and says why; with a unit again
// the commands work.
TEST_P(FrameworkControls, CommandsAreOfferedOnlyWithAUnit) {
    // ReloadPage re-evaluates the commands' enabled state and tooltip from the sheet's offline
    // flag.
    rig.sheet->offline = true;
    page->ReloadPage();
    for (const char* name : {"Trigger", "Test Displays"}) {
        QWidget* control = Control(name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->isEnabled()) << name;
        EXPECT_EQ(control->toolTip().toStdString(), kOfflineCommandTip) << name;
    }
    rig.sheet->offline = false;
    page->ReloadPage();
    for (const char* name : {"Trigger", "Test Displays"}) {
        EXPECT_TRUE(Control(name)->isEnabled()) << name;
        EXPECT_TRUE(Control(name)->toolTip().isEmpty()) << name;
    }
    Control<QPushButton>("Trigger")->click();
    EXPECT_GE(rig.unit->State().lastGpiTrigger, 0);  // -1 until a trigger arrives
}

TEST_P(FrameworkControls, BcdTimeIsStoredDigitPerNibbleAndCapped) {
    const std::vector<QSpinBox*> time = Spins("m_Gpi.gpiTime[0].l");
    ASSERT_EQ(time.size(), 4u);
    // Hours go to byte 3 as 0x12; the frames value 150 is capped at 99 and stored as 0x99 in byte
    // 0.
    time[0]->setValue(12);   // hours
    time[3]->setValue(150);  // frames: past 99
    EXPECT_EQ(rig.UnitBytes(*FindField("m_Gpi.gpiTime[0].l")).at(3), 0x12);
    EXPECT_EQ(rig.UnitBytes(*FindField("m_Gpi.gpiTime[0].l")).at(0), 0x99);

    // The KSB offset of Timer C: 1 h 2 min 3 s 4 frames is 0x01020304, frames first.
    Control<CComboBoxTab>("ksbgItem")->setCurrentIndex(2);
    const std::vector<QSpinBox*> offset = Spins("m_KsbMaster.item[ksbgItem].offset.l");
    ASSERT_EQ(offset.size(), 4u);
    EXPECT_EQ(offset[0]->maximum(), 23);
    EXPECT_EQ(offset[3]->maximum(), 29);
    for (int i = 0; i < 4; ++i) offset[static_cast<size_t>(i)]->setValue(i + 1);
    EXPECT_EQ(rig.UnitBytes(Item(2, "offset.l")), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));

    // A byte the unit holds beyond the cap is shown capped and kept until it is changed.
    rig.Device().Setup()[Item(2, "offset.l").imageOffset + 3] = 0x45;
    page->ShowValues();
    EXPECT_EQ(offset[0]->value(), 23);
    offset[3]->setValue(9);
    EXPECT_EQ(rig.UnitBytes(Item(2, "offset.l")), (std::vector<uint8_t>{0x09, 0x03, 0x02, 0x45}));
}

TEST_P(FrameworkControls, BuiltListFollowsTheTimeSourceAndAnUnlistedCodeShowsItsFallback) {
    auto* gpi = Control<CComboBoxTab>("m_Gpi.gpi[0]");
    ASSERT_NE(gpi, nullptr);
    // With time source 0 the list holds No Operation, Display 1 Timer A (17), the profile heading
    // and Load Profile 1 (115): four entries. Code 33 is absent, so the fallback 0 shows No
    // Operation.
    ImageByte("m_System.timeSource") = 0;
    ImageByte("m_Gpi.gpi[0]") = 33;  // display 2's timer A: offered with time source 5 only
    page->ShowValues();
    ASSERT_EQ(gpi->count(), 4);
    EXPECT_EQ(gpi->currentText(), "No Operation");

    // Time source 5 adds Display 2 Timer A with code 17 + 16 = 33, making five entries.
    ImageByte("m_System.timeSource") = 5;
    page->ShowValues();
    EXPECT_EQ(gpi->count(), 5);
    EXPECT_EQ(gpi->currentText(), "Display 2: Timer A");
    ImageByte("m_Gpi.gpi[0]") = 99;
    page->ShowValues();
    EXPECT_EQ(gpi->currentText(), "Load Profile 1");  // this list's fallback
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);            // showing writes nothing

    // The captions made at run time outlive the refills.
    page->ShowValues();
    Pick(gpi, "Display 2: Timer A");
    EXPECT_EQ(rig.UnitByte("m_Gpi.gpi[0]"), 33);
}

TEST_P(FrameworkControls, LabelsAndVisibilityFollowTheImage) {
    auto* digits = Control("m_Display.disp[m_Idx].f1.b", Bits(0, 3));
    auto* ring = Control("m_Display.disp[m_Idx].f2.b", Bits(4, 7));
    ASSERT_NE(digits, nullptr);
    ASSERT_NE(ring, nullptr);
    const FieldRef f4 = *FindField("m_Display.disp[0].f4.b");
    // Bit 0 of display 0's f4 turns automatic brightness on: the label switches and the When rule
    // disables the digits spin.
    rig.Device().Setup()[f4.imageOffset] |= 1;
    page->ShowValues();
    EXPECT_EQ(LabelOf(digits)->text(), "Minimum Bright:");
    EXPECT_FALSE(digits->isEnabled());
    EXPECT_EQ(Control<QLabel>("Display")->text(), "<b>Display 1</b>");
    EXPECT_FALSE(ring->isHidden());

    rig.Device().Setup()[f4.imageOffset] &= 0xFE;
    // With display index 1 the rules read disp[1]: the heading becomes Display 2 and
    // OnFirstDisplay hides the ring spin together with its form label.
    page->SetDisplayIndex(1);
    page->ShowValues();
    EXPECT_EQ(LabelOf(digits)->text(), "Digits");
    EXPECT_TRUE(digits->isEnabled());
    EXPECT_EQ(Control<QLabel>("Display")->text(), "<b>Display 2</b>");
    EXPECT_TRUE(ring->isHidden());
    EXPECT_TRUE(LabelOf(ring)->isHidden());
}

TEST_P(FrameworkControls, SelectorShowsTheChosenEntryAndItsFieldsWriteThere) {
    auto* item = Control<CComboBoxTab>("ksbgItem");
    auto* leading = Control<QCheckBox>("m_KsbMaster.item[ksbgItem].mflags.b", Bit(7));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(leading, nullptr);
    // Item 2 has bit 7 set and item 0 has it clear, so the checkbox state shows which record the
    // selector currently points at.
    rig.Device().Setup()[Item(2, "mflags.b").imageOffset] = 0x80;
    rig.Device().Setup()[Item(0, "mflags.b").imageOffset] = 0x00;
    page->ShowValues();
    EXPECT_FALSE(leading->isChecked());
    item->setCurrentIndex(item->findText("Timer C"));
    EXPECT_EQ(page->Index("ksbgItem"), 2);
    EXPECT_TRUE(leading->isChecked());
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);  // choosing writes nothing

    // Timer C's record gets bit 7 of byte 1 off, and nothing else changes.
    const uint8_t unitItem0 = rig.UnitBytes(Item(0, "mflags.b")).at(0);
    // All bits of item 2 are set so that the write, 0xFF to 0x7F, proves that only bit 7 is
    // cleared.
    rig.Device().Setup()[Item(2, "mflags.b").imageOffset] = 0xFF;
    page->ShowValues();
    leading->setChecked(false);
    EXPECT_EQ(rig.UnitBytes(Item(2, "mflags.b")).at(0), 0x7F);
    EXPECT_EQ(rig.UnitBytes(Item(0, "mflags.b")).at(0), unitItem0);
    EXPECT_EQ(item->currentText(), "Timer C");  // a write does not move the selector
}

TEST_P(FrameworkControls, CommandCheckStartsFromTheUnitsStateWithoutSending) {
    auto* test = Control<QCheckBox>("Test Displays");
    ASSERT_NE(test, nullptr);
    EXPECT_FALSE(test->isChecked());
    // Status byte 19 of the Display section carries the running test in bit 0; reloading reads it
    // into the box without sending DoTestroutine.
    ASSERT_TRUE(rig.unit->SetStatusBytes(StatusEntryIndex(Layout(StatusSection::Display).entryOffset), 19, {0x01}));
    page->ReloadPage();
    EXPECT_TRUE(test->isChecked());
    EXPECT_FALSE(rig.unit->State().testRoutine);
    test->click();
    EXPECT_FALSE(test->isChecked());
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(FrameworkControls, CommandGoesWithTheSelectedIndexAndARefusalNamesIt) {
    // Index 2 of kGpis has code 2, which becomes the sel index passed to DoGpiTrigger.
    Control<CComboBoxTab>("sel")->setCurrentIndex(2);
    Control<QPushButton>("Trigger")->click();
    EXPECT_EQ(rig.unit->State().lastGpiTrigger, 2);
    EXPECT_TRUE(rig.ui.Messages().empty());

    sim::Faults faults;
    faults.dropAll = true;
    // With every request dropped the command fails: the message names the declared command text
    // and the link's error, and the box stays checked.
    rig.unit->SetFaults(faults);
    auto* test = Control<QCheckBox>("Test Displays");
    ASSERT_NE(test, nullptr);
    test->click();
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    ASSERT_FALSE(rig.Device().Error().empty());
    EXPECT_EQ(rig.ui.Messages()[0].text, "Can't send command 'DoTestroutine(test)':\n" + rig.Device().Error());
    EXPECT_EQ(rig.ui.Messages()[0].icon, platform::MessageIcon::Warning);
    EXPECT_TRUE(test->isChecked());  // the box keeps the operator's choice
}

TEST_P(FrameworkControls, ColourSwatchWritesTheThreeBytesAsOneBlock) {
    auto* swatch = Control<QPushButton>("m_Hdmi.red");
    ASSERT_NE(swatch, nullptr);
    const FieldRef red = *FindField("m_Hdmi.red");
    {
        // A cancelled colour dialog writes nothing.
        const ScopedDialogRunner cancel([](QDialog&) { return int{QDialog::Rejected}; });
        swatch->click();
    }
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    {
        const ScopedDialogRunner pick([](QDialog& dialog) {
            qobject_cast<QColorDialog*>(&dialog)->setCurrentColor(QColor(10, 20, 30));
            return int{QDialog::Accepted};
        });
        swatch->click();
    }
    // The three colour bytes go out in one write, not one per byte, and the swatch's icon is
    // repainted in the picked colour.
    EXPECT_EQ(rig.UnitBytes(red), (std::vector<uint8_t>{10, 20, 30}));
    EXPECT_EQ(rig.ConfigWriteCount(), 1u);
    const QImage face = swatch->icon().pixmap(swatch->iconSize()).toImage();
    EXPECT_EQ(face.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(FrameworkControls, DialogWritesOnOkOnlyAndWhenItsValuesFitTogether) {
    auto* button = Control<QPushButton>("Addresses...");
    ASSERT_NE(button, nullptr);
    const FieldRef first = *FindField("m_Display.disp[0].address");
    const FieldRef second = *FindField("m_Display.disp[1].address");
    // Builds a runner that sets both spins and either rejects or presses OK, returning the
    // dialog's own result so that the validation run by OK decides it.
    const auto answer = [](int a, int b, bool pressOk) {
        return [=](QDialog& dialog) {
            const QList<QSpinBox*> spins = dialog.findChildren<QSpinBox*>();
            spins.at(0)->setValue(a);
            spins.at(1)->setValue(b);
            if (!pressOk) return int{QDialog::Rejected};
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return dialog.result();
        };
    };
    {
        const ScopedDialogRunner runner(answer(40, 41, false));
        button->click();
    }
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    {
        // Equal addresses fail DifferentAddresses, which compares values 1 and 2, the two spins
        // after the heading; the dialog writes nothing and shows the message.
        const ScopedDialogRunner runner(answer(40, 40, true));
        button->click();
    }
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    EXPECT_EQ(rig.ui.Messages()[0].text, "Both displays have the same address.");
    rig.ui.Clear();
    {
        // A runner that answers without pressing OK is checked all the same.
        const ScopedDialogRunner runner([](QDialog& dialog) {
            for (QSpinBox* spin : dialog.findChildren<QSpinBox*>()) spin->setValue(50);
            return int{QDialog::Accepted};
        });
        button->click();
    }
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
    EXPECT_EQ(rig.ui.Messages().size(), 1u);
    {
        const ScopedDialogRunner runner(answer(40, 41, true));
        button->click();
    }
    EXPECT_EQ(rig.UnitBytes(first).at(0), 40);
    EXPECT_EQ(rig.UnitBytes(second).at(0), 41);
    // One write per field of the dialog, so two.
    EXPECT_EQ(rig.ConfigWriteCount(), 2u);
    EXPECT_TRUE(rig.sheet->IsModified());
}

// Each test runs over both links and is named by ViaName.
INSTANTIATE_TEST_SUITE_P(Links, FrameworkControls, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

}  // namespace
}  // namespace zbrv::testing
