// The built-in default records: frame (sizes, offset table, magic) and field defaults.
#include <gtest/gtest.h>

#include "model/default_record.h"
#include "model/field_catalogue.h"
#include "model/record_bytes.h"

namespace zbrv {
namespace {

// In the setup frame, the first four bytes are zero, the 16-bit size is 2013, and the table-size
// byte is 47. Each table entry holds its section's image offset. Magic appears at 54 and at 1952,
// and every byte from 2007 to the end is zero.
TEST(DefaultSetupRecord, FrameMatchesTheLayout) {
    const SetupImageBytes& r = DefaultSetupRecord();
    EXPECT_EQ(le::Get32(r.data()), 0u);
    EXPECT_EQ(le::Get16(r.data() + kSetupSize1Offset), 2013);
    EXPECT_EQ(r[kSetupTableSizeOffset], 47);
    for (const SetupTableEntry& e : kSetupTable) {
        // Entries that have no section must hold zero.
        const uint16_t expected = e.section ? Layout(*e.section).imageOffset : 0;
        EXPECT_EQ(SetupEntryValue(r, e.offset), expected) << "entry " << int(e.offset);
    }
    for (std::size_t i = 0; i < kSetupSectionCount; ++i) {
        const auto s = static_cast<SetupSection>(i);
        // Each section's size field equals its layout capacity. For Option this is read as a word.
        EXPECT_EQ(SectionSize(r, s), Layout(s).capacity) << Layout(s).name;
    }
    EXPECT_EQ(SectionAddress(r, SetupSection::Display119), 514);
    EXPECT_EQ(le::Get32(r.data() + 54), kRecordMagic);
    EXPECT_EQ(le::Get32(r.data() + 1952), kRecordMagic);
    // The magic is stored little-endian, so byte 54 holds 0x4A and byte 57 holds 0x48.
    EXPECT_EQ(r[54], 0x4A);  // the magic travels as 4A 4C 4F 48
    EXPECT_EQ(r[57], 0x48);
    for (std::size_t i = 2007; i < kSetupImageSize; ++i) EXPECT_EQ(r[i], 0) << i;
}

// The status frame holds 960 as a 16-bit value at 0 and 48 at byte 2. Each row of used gives a
// table offset, the address it holds, and the size byte found at that address.
TEST(DefaultStatusRecord, FrameMatchesTheLayout) {
    const StatusImageBytes& r = DefaultStatusRecord();
    EXPECT_EQ(le::Get16(r.data()), 960);
    EXPECT_EQ(r[2], 48);
    struct Entry {
        uint8_t offset;
        uint16_t value;
        uint8_t size;
    };
    const Entry used[] = {{4, 52, 12},    {6, 952, 8},    {8, 942, 8},   {16, 938, 4},   {18, 64, 68},
                          {20, 132, 8},   {22, 140, 122}, {24, 336, 20}, {26, 356, 108}, {28, 464, 157},
                          {32, 628, 136}, {36, 764, 172}, {44, 936, 1},  {48, 262, 74}};
    std::size_t checked = 0;
    // This walks the 23 even entries from 4 through 48. Any entry not listed in used must be zero.
    for (uint8_t at = 4; at < 50; at += 2) {
        uint16_t expected = 0;
        for (const Entry& e : used)
            if (e.offset == at) {
                expected = e.value;
                EXPECT_EQ(r[e.value], e.size) << "section at " << e.value;
                ++checked;
            }
        EXPECT_EQ(le::Get16(r.data() + at), expected) << "entry " << int(at);
    }
    // This fails if a used offset were odd or outside 4 to 48, because such a row would never be
    // visited.
    EXPECT_EQ(checked, std::size(used));
    EXPECT_EQ(le::Get32(r.data() + 56), kRecordMagic);
    EXPECT_EQ(le::Get32(r.data() + 956), kRecordMagic);
    // The m_Display section starts at 140, so these are the three bytes that follow its size byte.
    EXPECT_EQ(r[141], 0xFF);
    EXPECT_EQ(r[142], 0xFF);
    EXPECT_EQ(r[143], 0x01);
    // Everything that is not frame, magic or the display bytes is zero.
    StatusImageBytes rest = r;
    // Every byte checked above is cleared, and what remains must equal a value-initialised image,
    // so a stray nonzero byte anywhere fails.
    for (std::size_t i = 0; i < 50; ++i) rest[i] = 0;
    for (const Entry& e : used) rest[e.value] = 0;
    for (std::size_t i : {56, 956}) le::Put32(rest.data() + i, 0);
    for (std::size_t i : {141, 142, 143}) rest[i] = 0;
    EXPECT_EQ(rest, StatusImageBytes{});
}

TEST(DefaultSetupRecord, EveryFieldDefaultNamesAFieldItFits) {
    for (const FieldDefault& d : SetupFieldDefaults())
        EXPECT_TRUE(SetupFieldDefaultApplies(d)) << d.field << " " << d.bits << " = " << d.value;
    // These are refused: an unknown field, an unknown group, and 16 in Digits, which holds only 0
    // to 15.
    EXPECT_FALSE(SetupFieldDefaultApplies({"m_System.nothing", "", 1}));
    EXPECT_FALSE(SetupFieldDefaultApplies({"m_Display.disp[m_Idx].f1.b", "Nothing", 1}));
    EXPECT_FALSE(SetupFieldDefaultApplies({"m_Display.disp[m_Idx].f1.b", "Digits", 16}));
}

TEST(DefaultSetupRecord, CarriesTheNamedDefaults) {
    const SetupImageBytes& r = DefaultSetupRecord();
    // 0xFFFFFFFF is returned when a lookup fails, and it matches none of the expected values, so
    // the comparison fails too. Groups here are found by FindBitGroup with capitalised names.
    auto value = [&](std::string_view path, std::string_view bits = {}) -> uint32_t {
        const auto f = FindField(path);
        EXPECT_TRUE(f.has_value()) << path;
        if (!f) return 0xFFFFFFFF;
        if (bits.empty()) return ReadNumber(r, *f);
        const BitGroup* g = FindBitGroup(*f, bits);
        EXPECT_NE(g, nullptr) << path << " " << bits;
        return g ? ReadBits(r, *f, *g) : 0xFFFFFFFF;
    };
    EXPECT_EQ(value("m_Head.profile.number"), 1u);
    for (int i : {0, 7, 19}) {
        const std::string entry = "m_Display.disp[" + std::to_string(i) + "]";
        EXPECT_EQ(value(entry + ".f1.b", "Digits"), 4u) << entry;
        EXPECT_EQ(value(entry + ".f1.b", "Color"), 0u) << entry;
        EXPECT_EQ(value(entry + ".f2.b"), 0x46u) << entry;
    }
    EXPECT_EQ(value("m_Hdmi.font"), 11u);
    EXPECT_EQ(value("m_Hdmi.yellow.g"), 255u);
    EXPECT_EQ(value("m_Hdmi.background.r"), 0u);
    EXPECT_EQ(value("m_KsbMaster.item[0].f1.b", "Format"), 10u);
    EXPECT_EQ(value("m_KsbMaster.item[7].f1.b", "Format"), 4u);
    EXPECT_EQ(value("m_KsbMaster.item[8].f1.b", "Format"), 14u);
    EXPECT_EQ(value("m_System.timeSource"), 0u);
    EXPECT_EQ(value("m_Serial.timeout"), 0u);
    // Every time-zone record is the UTC record: 01 00 01 00 ... 00.
    for (std::string_view zone :
         {"m_Realtime.timezone.reference", "m_Realtime.timezone.local[1]", "m_KsbMaster.tz[0]", "m_KsbMaster.tz[6]"}) {
        const auto f = FindField(zone);
        ASSERT_TRUE(f.has_value()) << zone;
        const std::span<const uint8_t> bytes = FieldBytes(r, *f);
        const uint8_t utc[11] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        // Both ranges are passed to std::equal, so a field whose length is not 11 bytes also
        // fails.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), std::begin(utc), std::end(utc))) << zone;
    }
}

}  // namespace
}  // namespace zbrv
