// The sheet: page objects from the registry, one tab per page, a page read and filled once
// each time it becomes the active one, and the declarations of every registered page.
#include <algorithm>

#include "page_rig.h"
#include "pages/cfg_source.h"
#include "pages/page_registry.h"

namespace zbrv::testing {
namespace {

// Counts how often the sheet shows it.
class CountingPage final : public CPropertyPageCfg {
public:
    CountingPage() : CPropertyPageCfg("Counting") {}
    bool ReadFromUnit() override {
        ++reads;
        return readResult;
    }
    void ShowValues() override { ++shows; }
    int reads = 0;
    int shows = 0;
    bool readResult = true;
};

TEST(Sheet, AddsKnownPagesOnceAndSkipsUnknownOnes) {
    PageRig rig(Via::Usb);
    ASSERT_TRUE(rig.Start({}));
    TestSheet& sheet = *rig.sheet;
    EXPECT_TRUE(sheet.AddConfigPage("CCfgGeneral"));
    EXPECT_FALSE(sheet.AddConfigPage("CCfgGeneral"));     // already there
    EXPECT_FALSE(sheet.AddConfigPage("CCfgNoSuchPage"));  // not built (yet)
    EXPECT_TRUE(sheet.AddConfigPage("CCfgSourceLtc", 0, "Time Source"));
    ASSERT_EQ(sheet.PageCount(), 2);
    EXPECT_EQ(sheet.PageCaption(0), "Profile");
    EXPECT_EQ(sheet.PageCaption(1), "Time Source");
    // The same object comes back for the same class and index.
    EXPECT_EQ(sheet.ConfigPage("CCfgGeneral"), sheet.PageAt(0));
}

TEST(Sheet, ShowsTheActivePageOnceAndRebuildsWithoutShowingInBetween) {
    PageRig rig(Via::Usb);
    ASSERT_TRUE(rig.Start({}));
    TestSheet& sheet = *rig.sheet;
    auto* first = new CountingPage;
    auto* second = new CountingPage;
    auto* third = new CountingPage;
    sheet.AddPage(first, "1");  // the first tab becomes the active one
    EXPECT_EQ(first->reads, 1);
    EXPECT_EQ(first->shows, 1);
    sheet.AddPage(second, "2");
    sheet.AddPage(third, "3");
    sheet.SetActivePage(1);
    EXPECT_EQ(second->reads, 1);
    second->readResult = false;  // a page that cannot read shows no values
    sheet.SetActivePage(0);
    sheet.SetActivePage(1);
    EXPECT_EQ(second->reads, 2);
    EXPECT_EQ(second->shows, 1);

    // A rebuild after the active page leaves it alone.
    sheet.BeginPageUpdate();
    sheet.RemovePagesAfter(1);
    sheet.AddPage(third, "3");
    sheet.EndPageUpdate();
    EXPECT_EQ(sheet.ActiveIndex(), 1);
    EXPECT_EQ(second->reads, 2);
    EXPECT_EQ(third->reads, 0);

    EXPECT_TRUE(second->NotRead());
    EXPECT_FALSE(second->isEnabled());

    // "Reload Page" shows the values once a read succeeds.
    sheet.ReloadActivePage();
    EXPECT_EQ(second->reads, 3);
    EXPECT_EQ(second->shows, 1);
    second->readResult = true;
    sheet.ReloadActivePage();
    EXPECT_EQ(second->reads, 4);
    EXPECT_EQ(second->shows, 2);
    EXPECT_FALSE(second->NotRead());
    EXPECT_TRUE(second->isEnabled());
}

// Every registered page can be made, and each declared control names a catalogue field that
// pages may write, with its bits inside the field (index names at their first entry).
TEST(Registry, EveryDeclarationBindsAWritableField) {
    TestApp();
    for (const std::string_view name : PageClasses()) {
        SCOPED_TRACE(std::string(name));
        const std::unique_ptr<CPropertyPageCfg> page = CreatePage(name);
        ASSERT_NE(page, nullptr);
        for (const FieldBinding& binding : page->Bindings()) {
            if (!BindsField(binding.kind)) continue;  // headings, status texts, commands, selectors, dialogs
            SCOPED_TRACE(binding.field);
            const std::optional<FieldRef> field = FindField(
                binding.field, {{"m_Idx", 0}, {"sel", 0}, {"loc", 0}, {"ksbgItem", 0}, {"disp", 0}, {"ofs", 0}});
            ASSERT_TRUE(field);
            if (binding.kind == ControlKind::Ip) {
                EXPECT_EQ(field->kind, FieldKind::Ip);
                continue;
            }
            // A swatch binds a colour: one block of red, green and blue, the form the unit takes.
            if (binding.kind == ControlKind::Colour) {
                EXPECT_EQ(field->kind, FieldKind::Block);
                EXPECT_EQ(field->width, 3);
            }
            EXPECT_NE(field->writeForm, WriteForm::None);
            EXPECT_LE(binding.bits.first + binding.bits.count, 8 * field->width);
            // A flag byte's controls own exactly one of the byte's named bit groups.
            if (field->kind == FieldKind::Flags) {
                ASSERT_FALSE(IsWholeField(binding.bits));
                const bool named = std::any_of(field->bits.begin(), field->bits.end(),
                                               [&](const BitGroup& group) { return SameBits(group, binding.bits); });
                EXPECT_TRUE(named) << "bits " << int(binding.bits.first) << "+" << int(binding.bits.count);
            }
            if (binding.kind == ControlKind::Text) {
                EXPECT_EQ(field->kind, FieldKind::Text);
            }
        }
    }
    EXPECT_EQ(CreatePage("CCfgNoSuchPage"), nullptr);
}

}  // namespace
}  // namespace zbrv::testing
