// Checks of the field catalogue as data: every row lies inside its section, no two fields
// share bytes unless they are alternatives of a declared union, paths are unique, and bit
// groups stay inside their byte.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "model/field_catalogue.h"

namespace zbrv {
namespace {

// The union alternative a field belongs to ("m_Option.u.opt3"), or "" for plain fields.
std::string AlternativeOf(const FieldRef& f) {
    // Only rows with a union tag are tried, and the first whose section-qualified name begins the
    // field's pattern is returned. Fields that share no union alternative all return the same
    // empty string.
    for (const SectionFields& s : FieldCatalogue()) {
        if (s.section != f.section) continue;
        for (const FieldDef& row : s.fields) {
            if (row.unionTag.empty()) continue;
            const std::string prefix = std::string(f.sectionName) + "." + std::string(row.name);
            if (f.pattern.starts_with(prefix)) return prefix;
        }
    }
    return {};
}

// Checks the rows against `room`. At the top this is the section's capacity, and for members it is
// the parent row's width, because member offsets count from the parent. Recursion goes down
// through every level of members.
void CheckRows(std::span<const FieldDef> rows, std::size_t room, const std::string& where, bool inSection) {
    for (const FieldDef& d : rows) {
        const std::string at = where + std::string(d.name);
        EXPECT_GT(d.width, 0) << at;
        const std::size_t openings = std::count(d.name.begin(), d.name.end(), '[');
        if (d.count > 1) {
            EXPECT_EQ(openings, 1u) << at << ": an array row names exactly one index";
            EXPECT_GE(d.stride, d.width) << at << ": array elements must not overlap";
        }
        // The last array element ends at offset + stride × (count − 1) + width. For example,
        // offset 10, stride 3, count 4 and width 2 end at 21. A single row ends at offset + width.
        const std::size_t end = d.offset + std::size_t{d.stride} * (d.count > 1 ? d.count - 1 : 0) + d.width;
        EXPECT_LE(end, room) << at << " leaves its " << (inSection ? "section" : "structure");
        switch (d.kind) {
            case FieldKind::Number:
                EXPECT_TRUE(d.width == 1 || d.width == 2 || d.width == 4) << at;
                break;
            case FieldKind::Flags:
                EXPECT_FALSE(d.bits.empty()) << at << ": a flag byte names its groups";
                break;
            case FieldKind::Text:
                EXPECT_GT(d.textLimit, 0) << at;
                EXPECT_LE(d.textLimit, d.width) << at;
                break;
            case FieldKind::Ip:
                EXPECT_EQ(d.width, 4) << at;
                break;
            case FieldKind::IpWord:
                EXPECT_EQ(d.width, 4) << at;
                break;
            case FieldKind::Block:
            case FieldKind::Group:
                EXPECT_FALSE(d.members.empty()) << at;
                break;
        }
        if (d.kind != FieldKind::Flags) {
            EXPECT_TRUE(d.bits.empty()) << at;
        }
        // Bits claimed by earlier groups gather here, so a group that reuses any of them fails the
        // overlap check.
        uint32_t used = 0;
        for (const BitGroup& b : d.bits) {
            EXPECT_GT(b.count, 0) << at;
            EXPECT_LE(b.first + b.count, 8 * d.width) << at << " bits of " << b.caption;
            EXPECT_EQ(used & b.Mask(), 0u) << at << ": bit groups overlap at " << b.caption;
            used |= b.Mask();
        }
        if (!d.members.empty()) CheckRows(d.members, d.width, at + ".", false);
    }
}

// Each section appears once in the catalogue, its layout is readable, and all its rows fit its
// capacity.
TEST(CatalogueTable, RowsStayInsideSectionsAndStructures) {
    std::set<SetupSection> seen;
    for (const SectionFields& s : FieldCatalogue()) {
        EXPECT_TRUE(seen.insert(s.section).second) << "section listed twice: " << Layout(s.section).name;
        EXPECT_TRUE(Layout(s.section).read) << Layout(s.section).name;
        CheckRows(s.fields, Layout(s.section).capacity, std::string(Layout(s.section).name) + ".", true);
    }
}

// The first field to claim a byte owns it in the map. A later claimant passes only if both fields
// lie in union alternatives and the alternatives differ. Every field also starts at or after the
// size field, whose bytes the comparison counts through the enum's value.
TEST(CatalogueTable, FieldsNeitherOverlapNorTouchTheSizeField) {
    for (const SectionFields& s : FieldCatalogue()) {
        const SectionLayout& l = Layout(s.section);
        std::map<std::size_t, const FieldRef*> owner;
        const std::vector<FieldRef> fields = ExpandFields(s.section);
        ASSERT_FALSE(fields.empty()) << l.name;
        for (const FieldRef& f : fields) {
            EXPECT_GE(f.offsetInSection, static_cast<std::size_t>(l.sizeField)) << f.path << " overlays the size field";
            EXPECT_LE(f.offsetInSection + f.width, l.capacity) << f.path;
            EXPECT_EQ(f.imageOffset, l.imageOffset + f.offsetInSection) << f.path;
            for (std::size_t b = f.offsetInSection; b < f.offsetInSection + f.width; ++b) {
                auto [it, fresh] = owner.emplace(b, &f);
                if (fresh) continue;
                const std::string mine = AlternativeOf(f), theirs = AlternativeOf(*it->second);
                EXPECT_TRUE(!mine.empty() && !theirs.empty() && mine != theirs)
                    << f.path << " and " << it->second->path << " share byte " << b;
            }
        }
    }
}

// Includes structure rows, so every expanded path, even one naming a whole group, must be unique
// and must lead back through FindField to the same place, width, kind and pattern.
TEST(CatalogueTable, PathsAreUniqueAndFindTheirOwnField) {
    std::set<std::string> paths;
    for (const SectionFields& s : FieldCatalogue()) {
        for (const FieldRef& f : ExpandFields(s.section, true)) {
            EXPECT_TRUE(paths.insert(f.path).second) << "duplicate path " << f.path;
            const auto found = FindField(f.path);
            ASSERT_TRUE(found.has_value()) << f.path;
            EXPECT_EQ(found->imageOffset, f.imageOffset) << f.path;
            EXPECT_EQ(found->width, f.width) << f.path;
            EXPECT_EQ(found->kind, f.kind) << f.path;
            EXPECT_EQ(found->pattern, f.pattern) << f.path;
        }
    }
}

// The GPI time switch and the timer names leave no byte of their space undescribed.
TEST(CatalogueTable, TimeSwitchAndNamesCoverTheirBytes) {
    // Each byte from first up to end minus one must be covered exactly once by the fields under
    // the prefix. This finds both gaps and double descriptions. Bytes below first are left out of
    // the check.
    struct Case {
        SetupSection section;
        std::string_view prefix;
        std::size_t first, end;
    };
    const Case cases[] = {{SetupSection::Option, "m_Option.u.opt2.", 3, 655},
                          {SetupSection::Name, "m_Name.", 1, 151},
                          {SetupSection::Display119, "m_Display119.", 1, 41}};
    for (const Case& c : cases) {
        std::vector<int> covered(c.end, 0);
        for (const FieldRef& f : ExpandFields(c.section))
            if (f.path.starts_with(c.prefix))
                for (std::size_t b = f.offsetInSection; b < f.offsetInSection + f.width; ++b) ++covered[b];
        for (std::size_t b = c.first; b < c.end; ++b) EXPECT_EQ(covered[b], 1) << c.prefix << " byte " << b;
    }
}

// Text is written as text, a block as bytes, and groups and both IP kinds never directly. A number
// or flag byte, if it is writable at all, uses SetParam16 in m_Option and SetParam everywhere
// else.
TEST(CatalogueTable, WriteFormFollowsKindAndSection) {
    for (const SectionFields& s : FieldCatalogue()) {
        for (const FieldRef& f : ExpandFields(s.section, true)) {
            switch (f.kind) {
                case FieldKind::Text:
                    EXPECT_EQ(f.writeForm, WriteForm::SetParamText) << f.path;
                    break;
                case FieldKind::Block:
                    EXPECT_EQ(f.writeForm, WriteForm::SetParamBytes) << f.path;
                    break;
                case FieldKind::Group:
                case FieldKind::Ip:
                case FieldKind::IpWord:
                    EXPECT_EQ(f.writeForm, WriteForm::None) << f.path;
                    break;
                case FieldKind::Number:
                case FieldKind::Flags:
                    if (f.writeForm != WriteForm::None) {
                        EXPECT_EQ(f.writeForm,
                                  s.section == SetupSection::Option ? WriteForm::SetParam16 : WriteForm::SetParam)
                            << f.path;
                    }
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace zbrv
