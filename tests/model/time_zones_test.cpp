// The named time zones: the tables, the record a rule builds and the rule a record follows.
#include "model/time_zones.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zbrv {
namespace {

ZoneRecord Empty() {
    ZoneRecord record{};
    record[2] = 1;
    return record;
}

ZoneRecord Built(int rule) {
    ZoneRecord record = Empty();
    EXPECT_TRUE(BuildZoneRecord(rule, record)) << "rule " << rule;
    return record;
}

TEST(ZoneTables, ListAndRulesHaveTheirCounts) {
    EXPECT_EQ(ZoneList().size(), 52u);
    EXPECT_EQ(ZoneRules().size(), 52u);
    std::set<int> failing;
    for (int rule = 0; rule < 52; ++rule) {
        ZoneRecord record = Empty();
        if (!BuildZoneRecord(rule, record)) failing.insert(rule);
    }
    EXPECT_EQ(failing, (std::set<int>{0, 2, 6, 15, 24, 36, 48, 50}));
    int headings = 0;
    for (const ZoneListEntry& entry : ZoneList()) {
        if (entry.rule == 0) {
            ++headings;
            EXPECT_EQ(std::string(entry.text).substr(0, 5), "---- ") << entry.text;
        }
    }
    EXPECT_EQ(headings, 8);
}

struct Known {
    const char* text;
    bool east;
    int hours, minutes;
    bool daylight;
    ZoneChange start, end;
};

class KnownZones : public ::testing::TestWithParam<Known> {};

// Each named zone builds the offset and daylight-saving rule people know it by, and is
// recognised again from that record.
TEST_P(KnownZones, BuildAndMatch) {
    const Known& k = GetParam();
    int listed = -1;
    for (const ZoneListEntry& entry : ZoneList())
        if (entry.text == std::string(k.text)) listed = entry.rule;
    ASSERT_GT(listed, 0) << k.text;
    const ZoneRecord record = Built(listed);
    const ZoneOffset offset = ReadOffset(record);
    EXPECT_EQ(offset.east, k.east);
    EXPECT_EQ(offset.hours, k.hours);
    EXPECT_EQ(offset.minutes, k.minutes);
    ASSERT_EQ(HasDaylightSaving(record), k.daylight);
    if (k.daylight) {
        const ZoneOffset dst = ReadDaylightOffset(record);
        EXPECT_TRUE(dst.east);
        EXPECT_EQ(dst.hours, 1);
        EXPECT_EQ(dst.minutes, 0);
        const ZoneChange start = ReadDaylightStart(record), end = ReadDaylightEnd(record);
        EXPECT_EQ(std::tie(start.week, start.day, start.month, start.hour, start.minute),
                  std::tie(k.start.week, k.start.day, k.start.month, k.start.hour, k.start.minute));
        EXPECT_EQ(std::tie(end.week, end.day, end.month, end.hour, end.minute),
                  std::tie(k.end.week, k.end.day, k.end.month, k.end.hour, k.end.minute));
    }
    EXPECT_EQ(ZoneList()[static_cast<size_t>(ZoneListIndexOfRule(MatchZone(record)))].rule, MatchZone(record));
}

constexpr uint8_t Sun = 6;
INSTANTIATE_TEST_SUITE_P(
    Zones, KnownZones,
    ::testing::Values(Known{"UTC", true, 0, 0, false, {}, {}},
                      Known{"CET/CEST: Central European Time", true, 1, 0, true, {4, 2, Sun, 2, 0}, {4, 3, Sun, 9, 0}},
                      Known{"WET/WEST: West European Time", true, 0, 0, true, {4, 1, Sun, 2, 0}, {4, 2, Sun, 9, 0}},
                      Known{"NST/NDT: Newfoundland", false, 3, 30, true, {1, 2, Sun, 2, 0}, {0, 2, Sun, 10, 0}},
                      Known{"HST: US Hawaii Time", false, 10, 0, false, {}, {}},
                      Known{"India", true, 5, 30, false, {}, {}},
                      Known{"ACST/ACDT: Adelaide", true, 9, 30, true, {4, 2, Sun, 9, 0}, {4, 3, Sun, 2, 0}},
                      Known{"AEST/AEDT: Hobart", true, 10, 0, true, {0, 2, Sun, 9, 0}, {4, 3, Sun, 2, 0}},
                      Known{"NZST/NZDT: New Zealand", true, 12, 0, true, {0, 2, Sun, 9, 0}, {2, 3, Sun, 2, 0}}),
    [](const auto& tested) {
        std::string name;
        for (const char c : std::string(tested.param.text).substr(0, 12))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

// The first matching rule wins where several zones share a rule.
TEST(MatchZone, SharedRulesShowTheFirstZone) {
    struct Case {
        int rule;
        const char* shown;
    };
    for (const Case& c : {Case{37, "MSK: Moscow"}, Case{43, "China"}, Case{47, "Japan"}, Case{39, "SAMT: Samara"},
                          Case{49, "USZ1: Kaliningrad"}, Case{33, "AEST: Brisbane"}, Case{22, "AEST/AEDT: Canberra"}}) {
        const int matched = MatchZone(Built(c.rule));
        ASSERT_GE(ZoneListIndexOfRule(matched), 0) << c.rule;
        EXPECT_EQ(ZoneList()[static_cast<size_t>(ZoneListIndexOfRule(matched))].text, std::string(c.shown)) << c.rule;
    }
}

TEST(MatchZone, UnknownRecordsMatchNothing) {
    // +1:00 with the rule switched off: no such zone.
    ZoneRecord cet = Built(4);
    cet[10] &= 0xFE;
    EXPECT_EQ(MatchZone(cet), -1);
    // CET with the change a minute late.
    ZoneRecord late = Built(4);
    late[6] = 1;
    EXPECT_EQ(MatchZone(late), -1);
    // A heading's rule stores its first fields and fails; what it leaves matches no zone.
    ZoneRecord heading = Built(4);
    EXPECT_FALSE(BuildZoneRecord(0, heading));
    EXPECT_EQ(MatchZone(heading), -1);
}

TEST(BuildZoneRecord, BytesWithAndWithoutDaylightSavingKeepForeignBits) {
    ZoneRecord record{};
    record[1] = 0xE0;                         // bits 5..7 of the hours byte belong to no field
    record[10] = 0xFE;                        // nor do bits 1..7 of the flag byte
    ASSERT_TRUE(BuildZoneRecord(7, record));  // -3:30, US rule
    EXPECT_EQ(record, (ZoneRecord{0x3C, 0xE3, 0x01, 0x01, 0x11, 0x16, 0x00, 0x10, 0x56, 0x00, 0xFF}));
    ASSERT_TRUE(BuildZoneRecord(40, record));  // +5:30, no daylight saving: its fields cleared
    EXPECT_EQ(record, (ZoneRecord{0x3D, 0xE5, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE}));
}

}  // namespace
}  // namespace zbrv
