// Layout presets and the re-layout engine: where each generation keeps its sections, and
// that the built records carry the scheme the configurator's readers expect.
#include <gtest/gtest.h>

#include "model/setup_layout.h"
#include "model/status_layout.h"
#include "sim/layouts.h"
#include "sim/unit.h"
#include "sim_requests.h"

namespace zbrv::sim {
namespace {

using testing::Get16;
using testing::Get32;

// EXPECT rather than ASSERT, so an unknown name fails the test but still returns a default preset
// for the caller to work on.
LayoutPreset Preset(const char* name) {
    LayoutPreset preset;
    EXPECT_TRUE(FindPreset(name, preset)) << name;
    return preset;
}

TEST(LayoutPresets, CurrentIsTheImageLayoutByteForByte) {
    const LayoutPreset current = Preset("current");
    const std::vector<uint8_t> record = BuildRecord(current.setup, DefaultSetupContents());
    // The record size is also written into the record itself as a 16-bit value at offset 4, and
    // the table size byte sits at offset 6.
    ASSERT_EQ(record.size(), 2013u);
    EXPECT_EQ(Get16(record, 4), 2013);
    EXPECT_EQ(record[6], 47);
    // For each section the image places, the table entry must point at the section's image offset,
    // and the section must open with its capacity, read as 16 or 8 bits depending on its size
    // field.
    for (const SectionLayout& l : kSetupSections) {
        if (!l.ownsEntry) continue;
        EXPECT_EQ(Get16(record, l.entryOffset), l.imageOffset) << l.name;
        const unsigned size = l.sizeField == SizeField::Word ? Get16(record, l.imageOffset) : record[l.imageOffset];
        EXPECT_EQ(size, l.capacity) << l.name;
    }
    // Entries without a section in this layout.
    EXPECT_EQ(Get16(record, kSetupEntryHandPos), 0);
    EXPECT_EQ(Get16(record, kSetupEntryDcfReader), 0);
    // In a setup record the magic word starts one byte into the head section (at 53) and into the
    // tail section (at 1951).
    EXPECT_EQ(Get32(record, 53 + 1), kRecordMagic);
    EXPECT_EQ(Get32(record, 1951 + 1), kRecordMagic);

    // In status records the magic begins four bytes into a section, so the head here starts at 52
    // and the tail at 952.
    const std::vector<uint8_t> status = BuildRecord(current.status, DefaultStatusContents());
    ASSERT_EQ(status.size(), 960u);
    EXPECT_EQ(status[2], 48);
    EXPECT_EQ(Get32(status, 56), kRecordMagic);
    EXPECT_EQ(Get32(status, 956), kRecordMagic);
    EXPECT_EQ(status[936], 1) << "the 2-byte status section reports size 1";
    EXPECT_EQ(status[141], 0xFF);
    EXPECT_EQ(status[143], 0x01);
}

// Every preset keeps the scheme: the head and tail carry the magic where the table says,
// and each section starts with the size the layout gives it.
class EveryPreset : public ::testing::TestWithParam<const char*> {};

// CheckLayout must accept each preset's tables before the built record is compared with them field
// by field.
TEST_P(EveryPreset, RecordsFollowTheirOwnTables) {
    const LayoutPreset preset = Preset(GetParam());
    for (const RecordLayout* layout : {&preset.setup, &preset.status}) {
        std::string error;
        ASSERT_TRUE(CheckLayout(*layout, error)) << error;
        const SectionContents contents =
            layout->kind == RecordKind::Setup ? DefaultSetupContents() : DefaultStatusContents();
        const std::vector<uint8_t> record = BuildRecord(*layout, contents);
        ASSERT_EQ(record.size(), layout->recordSize);
        EXPECT_EQ(Get16(record, RecordSizeOffset(layout->kind)), layout->recordSize);
        EXPECT_EQ(record[TableSizeOffset(layout->kind)], layout->tableSize);
        // The offset of the magic word within the head and tail sections depends on the record
        // kind: 1 for setup and 4 for status.
        const size_t magicAt = layout->kind == RecordKind::Setup ? 1 : 4;
        for (size_t entry : {size_t{0}, size_t{1}}) {
            const uint16_t at = SectionAddressIn(record, layout->kind, entry);
            ASSERT_NE(at, 0) << "head and tail are always there";
            EXPECT_EQ(Get32(record, at + magicAt), kRecordMagic);
        }
        for (const SectionPlacement& s : layout->sections) {
            EXPECT_EQ(SectionAddressIn(record, layout->kind, s.entry), s.address);
            // The width of the size field is a property of the kind and entry rather than of the
            // section, so it is looked up and read as either a little-endian 16-bit value or a
            // single byte.
            const unsigned size =
                SizeFieldWidth(layout->kind, s.entry) == 2 ? Get16(record, s.address) : record[s.address];
            EXPECT_EQ(size, s.size);
        }
    }
}

// Each name here must be known to FindPreset; otherwise Preset fails the test.
INSTANTIATE_TEST_SUITE_P(Presets, EveryPreset, ::testing::Values("current", "moved", "old", "oversize"));

// Every setup entry of the moved preset gets a different address than in the current one, and
// except for entry 6 it keeps the same size. Only the moved record fits into a single answer,
// while both the current and the oversize records exceed that limit.
TEST(LayoutPresets, MovedKeepsTheSectionsElsewhereAndFitsOneAnswer) {
    const LayoutPreset current = Preset("current");
    const LayoutPreset moved = Preset("moved");
    ASSERT_EQ(moved.setup.sections.size(), current.setup.sections.size());
    for (const SectionPlacement& m : moved.setup.sections) {
        for (const SectionPlacement& c : current.setup.sections) {
            if (c.entry != m.entry) continue;
            EXPECT_NE(m.address, c.address) << "entry " << int(m.entry);
            if (m.entry != 6) {
                EXPECT_EQ(m.size, c.size) << "entry " << int(m.entry);
            }
        }
    }
    EXPECT_LE(moved.setup.recordSize, kMaxRecordInOneAnswer);
    EXPECT_GT(Preset("oversize").setup.recordSize, kMaxRecordInOneAnswer);
    EXPECT_GT(current.setup.recordSize, kMaxRecordInOneAnswer);
}

// Entry n's address sits at record offset 7 + 2n, so a table with 14 entries ends at offset 35.
TEST(LayoutPresets, OldHasA29ByteTableAndShortSections) {
    const LayoutPreset old = Preset("old");
    const std::vector<uint8_t> record = BuildRecord(old.setup, DefaultSetupContents());
    EXPECT_EQ(record[6], 29);
    // Entries from record offset 35 on are not part of the table: m_Ethernet and later.
    for (size_t entry = 14; entry < kTableEntries; ++entry)
        EXPECT_EQ(SectionAddressIn(record, RecordKind::Setup, entry), 0) << entry;
    // The System section opens with its size byte, and here that size is 19.
    const uint16_t system = SectionAddressIn(record, RecordKind::Setup, 2);
    EXPECT_EQ(record.at(system), 19) << "short m_System: no time source byte";
    EXPECT_EQ(SectionAddressIn(record, RecordKind::Setup, 4), 0) << "no m_Meta";
    const std::vector<uint8_t> status = BuildRecord(old.status, DefaultStatusContents());
    // The old status record has a table size of 10, so entry 9 falls outside it and reads as 0.
    EXPECT_EQ(status[2], 10);
    EXPECT_NE(SectionAddressIn(status, RecordKind::Status, 2), 0);
    EXPECT_EQ(SectionAddressIn(status, RecordKind::Status, 9), 0) << "no m_Display";
}

TEST(LayoutPresets, UnknownNameIsNotFound) {
    LayoutPreset preset;
    EXPECT_FALSE(FindPreset("newest", preset));
}

// The layout initialisers read as {kind, table size, record size, sections}, and each section as
// {entry, address, size}; `what` names the case for gtest.
struct BadLayout {
    const char* what;
    RecordLayout layout;
    const char* error;
};

class CheckLayoutRefuses : public ::testing::TestWithParam<BadLayout> {};

// The error text is compared in full, so any rewording in CheckLayout shows up here.
TEST_P(CheckLayoutRefuses, WithAClearText) {
    std::string error;
    EXPECT_FALSE(CheckLayout(GetParam().layout, error));
    EXPECT_EQ(error, GetParam().error);
}

// Worked cases: entry 0 spans 60..89, so entry 1 at 80 overlaps it; 90 + 30 runs past a record of
// 100 bytes; entries 0..13 are all a 29-byte table holds; 300 cannot be stored in entry 0's size
// field; and 5000 exceeds the 4095 that a 12-bit address reaches.
INSTANTIATE_TEST_SUITE_P(
    Faults, CheckLayoutRefuses,
    ::testing::Values(
        BadLayout{"overlap",
                  {RecordKind::Setup, 47, 200, {{0, 60, 30}, {1, 80, 7}}},
                  "section of entry 0 overlaps the section of entry 1"},
        BadLayout{"inside the table",
                  {RecordKind::Setup, 47, 200, {{0, 40, 30}}},
                  "section of entry 0 at 40 lies outside the record's sections"},
        BadLayout{"past the end",
                  {RecordKind::Setup, 47, 100, {{0, 90, 30}}},
                  "section of entry 0 at 90 lies outside the record's sections"},
        BadLayout{"beyond a short table",
                  {RecordKind::Setup, 29, 200, {{14, 60, 10}}},
                  "section of entry 14 lies beyond the table's 14 entries"},
        BadLayout{"placed twice", {RecordKind::Setup, 47, 200, {{0, 60, 30}, {0, 100, 30}}}, "entry 0 is placed twice"},
        BadLayout{"size field",
                  {RecordKind::Setup, 47, 700, {{0, 60, 300}}},
                  "section of entry 0: size 300 does not fit its size field"},
        BadLayout{"table too long", {RecordKind::Status, 60, 200, {}}, "table size 60 must be 3..47"},
        BadLayout{"record too large",
                  {RecordKind::Setup, 47, 5000, {}},
                  "record size 5000 must hold the table and fit 12-bit addresses"}),
    [](const ::testing::TestParamInfo<BadLayout>& param) {
        // gtest parameter names allow only letters, digits and underscores, so the spaces in
        // `what` become '_'.
        std::string name = param.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The size byte counts itself: with a size of 40 at address 100, the byte at 100 holds 40 and
// bytes 101..139 take the first 39 of the 161 content bytes; byte 140 stays 0.
TEST(LayoutEngine, ShorterSizeTakesTheFirstBytesOfTheContents) {
    SectionContents contents = DefaultSetupContents();
    contents.entries[9].assign(161, 0xAB);
    const RecordLayout layout{RecordKind::Setup, 47, 300, {{9, 100, 40}}};
    const std::vector<uint8_t> record = BuildRecord(layout, contents);
    EXPECT_EQ(record[100], 40);
    EXPECT_EQ(record[101], 0xAB);
    EXPECT_EQ(record[139], 0xAB);
    EXPECT_EQ(record[140], 0);
}

}  // namespace
}  // namespace zbrv::sim

namespace zbrv::sim {
namespace {

TEST(LayoutEngine, ALayoutThatFailedItsCheckStillStaysInsideTheRecord) {
    // Entry 0 runs past the record's 100 bytes, and entry 30 lies outside the table; only entry 1
    // at 60 is placed.
    const RecordLayout broken{RecordKind::Setup, 47, 100, {{0, 90, 30}, {30, 60, 5}, {1, 60, 7}}};
    const std::vector<uint8_t> record = BuildRecord(broken, DefaultSetupContents());
    // The engine drops the placements that do not fit instead of growing the record.
    ASSERT_EQ(record.size(), 100u);
    EXPECT_EQ(SectionAddressIn(record, RecordKind::Setup, 0), 0) << "left out: it runs past the end";
    EXPECT_EQ(SectionAddressIn(record, RecordKind::Setup, 1), 60);

    // A unit given such a layout falls back to its preset's.
    UnitSpec unitSpec;
    unitSpec.preset = "old";
    unitSpec.setupLayout = broken;
    std::string error;
    // CheckUnitSpec reports the layout's own error, prefixed with which record it belongs to.
    EXPECT_FALSE(CheckUnitSpec(unitSpec, error));
    EXPECT_EQ(error, "configuration layout: section of entry 0 at 90 lies outside the record's sections");
    Unit unit(unitSpec);
    // 29 is the old preset's table size, which shows that the unit built its record from the
    // preset and not from the refused layout.
    EXPECT_EQ(unit.ConfigRecord()[6], 29);
}

}  // namespace
}  // namespace zbrv::sim
