// Every declared control of every registered page, driven like an operator would: the new
// value reaches the unit in the field and bits the declaration names, and no other bits of
// the byte change.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "framework_page.h"
#include "model/bcd.h"
#include "page_rig.h"
#include "pages/code_table.h"
#include "pages/page_registry.h"

namespace zbrv::testing {
namespace {

uint32_t Bits(uint32_t value, const BitGroup& bits) {
    return IsWholeField(bits) ? value : (value >> bits.first) & ((1u << bits.count) - 1u);
}

// The field's bytes as one little-endian number (a colour's three bytes too).
uint32_t UnitValue(PageRig& rig, const FieldRef& field) {
    const std::vector<uint8_t> bytes = rig.UnitBytes(field);
    if (bytes.empty() || bytes.size() > 4) return 0xFFFFFFFFu;
    uint32_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

// Changes the control to another value and returns what its bits should then hold; empty
// when the control offers no other value. `before` is the field as the unit held it.
std::optional<uint32_t> ChangeControl(QWidget* widget, const FieldBinding& binding, uint32_t before) {
    switch (binding.kind) {
        case ControlKind::Combo: {
            auto* combo = qobject_cast<CComboBoxTab*>(widget);
            const int current = combo->SelectedCode();
            for (size_t i = 0; i < combo->Table().size(); ++i) {
                if (combo->Table()[i].code != current) {
                    Pick(combo, static_cast<int>(i));
                    return static_cast<uint32_t>(combo->Table()[i].code);
                }
            }
            return std::nullopt;
        }
        case ControlKind::Radio: {
            for (QRadioButton* button : widget->findChildren<QRadioButton*>()) {
                if (button->isChecked()) continue;
                const QList<QRadioButton*> all = widget->findChildren<QRadioButton*>();
                const auto index = static_cast<size_t>(all.indexOf(button));
                button->click();
                return static_cast<uint32_t>(binding.list[index].code);
            }
            return std::nullopt;
        }
        case ControlKind::Spin: {
            auto* spin = qobject_cast<QSpinBox*>(widget);
            const int value = spin->value() == binding.low ? binding.low + 1 : binding.low;
            spin->setValue(value);
            return static_cast<uint32_t>(value);
        }
        case ControlKind::Check: {
            auto* check = qobject_cast<QCheckBox*>(widget);
            check->setChecked(!check->isChecked());
            return check->isChecked() ? 1u : 0u;
        }
        case ControlKind::Hex: {
            auto* edit = qobject_cast<QLineEdit*>(widget);
            edit->setText("5A5A5A5A");
            emit edit->editingFinished();
            return 0x5A5A5A5Au;
        }
        case ControlKind::Bcd: {
            // The last number is the lowest byte.
            QSpinBox* lowest = widget->findChildren<QSpinBox*>().last();
            const int value = lowest->value() == 0 ? 1 : 0;
            lowest->setValue(value);
            return WithBcdByte(before, 0, static_cast<unsigned>(value));
        }
        case ControlKind::Colour: {
            const QColor colour((before & 0xFF) == 0x11 ? 0x22 : 0x11, 0x33, 0x44);
            const ScopedDialogRunner pick([colour](QDialog& dialog) {
                qobject_cast<QColorDialog*>(&dialog)->setCurrentColor(colour);
                return int{QDialog::Accepted};
            });
            qobject_cast<QPushButton*>(widget)->click();
            return static_cast<uint32_t>(colour.red() | colour.green() << 8 | colour.blue() << 16);
        }
        default:
            return std::nullopt;  // texts and addresses have tests of their own
    }
}

// Controls that bind no field are driven for what they do: a selector moves the index that
// the later controls write to, a command goes out, a dialog left with Cancel writes nothing.
void DriveUnboundControl(CPropertyPageCfg& page, QWidget* widget, const FieldBinding& binding) {
    switch (binding.kind) {
        case ControlKind::Selector: {
            auto* combo = qobject_cast<CComboBoxTab*>(widget);
            ASSERT_GT(combo->count(), 1);
            combo->setCurrentIndex(combo->count() - 1);
            EXPECT_EQ(page.Index(binding.field), combo->Table().back().code);
            break;
        }
        case ControlKind::Command:
        case ControlKind::CommandCheck:
        case ControlKind::Dialog: {
            const ScopedDialogRunner cancel([](QDialog&) { return int{QDialog::Rejected}; });
            qobject_cast<QAbstractButton*>(widget)->click();
            break;
        }
        default:
            break;
    }
}

void DriveEveryControl(PageRig& rig, CPropertyPageCfg& page) {
    for (const FieldBinding& binding : page.Bindings()) {
        SCOPED_TRACE(std::string(binding.field) + " " + binding.label);
        if (!BindsField(binding.kind)) {
            const size_t writes = rig.ConfigWriteCount();
            QWidget* widget = page.BoundWidget(ControlName(binding));
            ASSERT_NE(widget, nullptr);
            DriveUnboundControl(page, widget, binding);
            EXPECT_EQ(rig.ConfigWriteCount(), writes);
            continue;
        }
        // A page whose paths use an index name must give its value.
        const std::optional<FieldRef> resolved = page.Field(binding.field);
        ASSERT_TRUE(resolved);
        const FieldRef& field = *resolved;
        QWidget* widget = page.BoundWidget(binding.field, binding.bits);
        ASSERT_NE(widget, nullptr);
        const uint32_t before = UnitValue(rig, field);
        const std::optional<uint32_t> expected = ChangeControl(widget, binding, before);
        if (!expected) continue;
        const uint32_t after = UnitValue(rig, field);
        EXPECT_EQ(Bits(after, binding.bits), *expected);
        if (!IsWholeField(binding.bits)) {
            const uint32_t others = ~binding.bits.Mask();
            EXPECT_EQ(after & others & 0xFFu, before & others & 0xFFu);
        }
    }
    EXPECT_TRUE(rig.ui.Messages().empty());
}

class EveryControl : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryControl, ReachesTheUnitInItsOwnBits) {
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.product = 26;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    CPropertyPageCfg* page = rig.Show(GetParam());
    ASSERT_NE(page, nullptr);
    DriveEveryControl(rig, *page);
}

// The framework's own page holds every kind of control.
TEST(EveryControlKind, ReachesTheUnitInItsOwnBits) {
    PageRig rig(Via::Usb);
    ASSERT_TRUE(rig.StartAndConnect({}));
    auto* page = new FrameworkPage;
    rig.sheet->AddPage(page, page->Caption());
    rig.sheet->SetActivePage(rig.sheet->PageIndex(page));
    DriveEveryControl(rig, *page);
}

std::vector<std::string> RegisteredPages() {
    std::vector<std::string> names;
    for (const std::string_view name : PageClasses()) names.emplace_back(name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Registry, EveryControl, ::testing::ValuesIn(RegisteredPages()),
                         [](const auto& tested) { return tested.param; });

}  // namespace
}  // namespace zbrv::testing
