// Every declared control of every registered page, driven like an operator would: the new
// value reaches the unit in the field and bits the declaration names, and no other bits of
// the byte change.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "page_rig.h"
#include "pages/code_table.h"
#include "pages/page_registry.h"

namespace zbrv::testing {
namespace {

uint32_t Bits(uint32_t value, const BitGroup& bits) {
    return IsWholeField(bits) ? value : (value >> bits.first) & ((1u << bits.count) - 1u);
}

uint32_t UnitValue(PageRig& rig, const FieldRef& field) {
    const std::vector<uint8_t> bytes = rig.UnitBytes(field);
    return bytes.empty() ? 0xFFFFFFFFu : le::GetN(bytes.data(), field.width);
}

// Changes the control to another value and returns what its bits should then hold; empty
// when the control offers no other value.
std::optional<uint32_t> ChangeControl(QWidget* widget, const FieldBinding& binding) {
    switch (binding.kind) {
        case ControlKind::Combo: {
            auto* combo = qobject_cast<CComboBoxTab*>(widget);
            const int current = combo->SelectedCode();
            for (size_t i = 0; i < combo->Table().size(); ++i) {
                if (combo->Table()[i].code != current) {
                    combo->setCurrentIndex(static_cast<int>(i));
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
        default:
            return std::nullopt;  // texts and addresses have tests of their own
    }
}

class EveryControl : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryControl, ReachesTheUnitInItsOwnBits) {
    PageRig rig(Via::Usb);
    sim::UnitSpec unitSpec;
    unitSpec.product = 26;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    CPropertyPageCfg* page = rig.Show(GetParam());
    ASSERT_NE(page, nullptr);
    for (const FieldBinding& binding : page->Bindings()) {
        if (binding.kind == ControlKind::Heading) continue;
        SCOPED_TRACE(std::string(binding.field) + " " + binding.label);
        // A page whose paths use an index name must give its value.
        const std::optional<FieldRef> resolved = page->Field(binding.field);
        ASSERT_TRUE(resolved);
        const FieldRef& field = *resolved;
        QWidget* widget = page->BoundWidget(binding.field, binding.bits);
        ASSERT_NE(widget, nullptr);
        const uint32_t before = UnitValue(rig, field);
        const std::optional<uint32_t> expected = ChangeControl(widget, binding);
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

std::vector<std::string> RegisteredPages() {
    std::vector<std::string> names;
    for (const std::string_view name : PageClasses()) names.emplace_back(name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Registry, EveryControl, ::testing::ValuesIn(RegisteredPages()),
                         [](const auto& tested) { return tested.param; });

}  // namespace
}  // namespace zbrv::testing
