// The zone rule table and the zone list, and the record they build.
#include "model/time_zones.h"

namespace zbrv {
namespace {

// ---- the rules, written the way a person reads them ---------------------------------------

enum Week : uint8_t { First = 0, Second = 1, Third = 2, Fourth = 3, Last = 4 };
// Month numbers 0..11 go into the low nibble of a rule's start or end byte, beside the week in the
// high nibble; PutChange accepts months up to 11.
enum Month : uint8_t { Jan, Feb, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov, Dec };
// Day code of Sunday in the record's 0 Monday .. 6 Sunday numbering; Seasonal puts it in the low
// three bits of T1 and T3, so every change in this table falls on a Sunday.
constexpr uint8_t kSunday = 6;

struct Change {
    Week week;
    Month month;
    // Packed as hour - 1 and restored by PutChange. An hour of 0 would pack as 0xFE, unpack as 31
    // + 1 = 32 and make BuildZoneRecord fail the 23 limit.
    uint8_t hour;  // local hour of the change, 1..23
};

// Offset from UTC in minutes, east positive; no daylight saving.
constexpr ZoneRule Fixed(int offsetMinutes) {
    // Works on the magnitude and keeps the direction only as bit 7 of the hours byte T5, with
    // minutes in steps of five in T4. For H(-3, 30) = -210: magnitude 210, T5 = 3 | 0x80 = 0x83,
    // T4 = 30 / 5 = 6. Minutes that are not a multiple of 5 are rounded down.
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    const auto hours = static_cast<uint8_t>((magnitude / 60) | (offsetMinutes < 0 ? 0x80 : 0));
    // T0..T3, T6 and T7 stay zero, which RuleHasDaylightSaving reads as a fixed zone.
    return {0, 0, 0, 0, static_cast<uint8_t>(magnitude % 60 / 5), hours, 0, 0};
}

// The same with one hour of daylight saving from `start` to `end` (both on a Sunday).
constexpr ZoneRule Seasonal(int offsetMinutes, Change start, Change end) {
    ZoneRule rule = Fixed(offsetMinutes);
    // Week goes into the high nibble and month into the low one. kUsStart (Second, Mar, 2) gives
    // T0 = 0x12 and T1 = 6 | 1 << 3 = 0x0E; kUsEnd (First, Nov, 2) gives T2 = 0x0A and T3 = 0x0E.
    rule[0] = static_cast<uint8_t>(start.week << 4 | start.month);
    rule[1] = static_cast<uint8_t>(kSunday | (start.hour - 1) << 3);
    rule[2] = static_cast<uint8_t>(end.week << 4 | end.month);
    rule[3] = static_cast<uint8_t>(kSunday | (end.hour - 1) << 3);
    // Daylight-saving offset of one hour, with T6 minutes left at 0. This nonzero byte is also
    // what makes RuleHasDaylightSaving true for every seasonal rule.
    rule[7] = 1;
    return rule;
}

// Indices that name no zone hold a pattern no build accepts.
constexpr ZoneRule kNoZone = {0x7F, 0xFF, 0x7F, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF};

// Each European pair starts on the last Sunday of March and ends on the last Sunday of October one
// local hour later than it started. As a result, rules 3, 4 and 5 differ in their change hours
// (1/2, 2/3, 3/4) as well as in their offsets.
constexpr Change kEuStart1{Last, Mar, 1}, kEuEnd2{Last, Oct, 2};
constexpr Change kEuStart2{Last, Mar, 2}, kEuEnd3{Last, Oct, 3};
constexpr Change kEuStart3{Last, Mar, 3}, kEuEnd4{Last, Oct, 4};
constexpr Change kUsStart{Second, Mar, 2}, kUsEnd{First, Nov, 2};
// These starts fall in a later month than their ends; the record stores both as given, and nothing
// here reorders them.
constexpr Change kAuStart{Last, Oct, 2}, kAuEnd{Last, Mar, 3};
constexpr Change kTasStart{First, Oct, 2};
constexpr Change kNzStart{First, Oct, 2}, kNzEnd{Third, Mar, 3};

// Applies the sign to both parts, so minutes are written positive even west of UTC: H(-3, 30) is
// -210 and H(9, 30) is 570.
constexpr int H(int hours, int minutes = 0) { return hours < 0 ? hours * 60 - minutes : hours * 60 + minutes; }

// Indexed by rule number, which is what kList entries carry and what MatchZone returns. Indices 0,
// 2, 6, 15, 24, 36, 48 and 50 hold kNoZone. Several indices hold identical rules (16, 31 and
// 42..45 are all UTC+8; 20..22 are one seasonal rule), and MatchZone can only return the lowest
// index of such a group.
constexpr std::array<ZoneRule, kZoneRuleCount> kRules = {
    kNoZone,                          // 0
    Fixed(0),                         // 1 UTC
    kNoZone,                          // 2
    Seasonal(0, kEuStart1, kEuEnd2),  // 3 WET/WEST
    Seasonal(H(1), kEuStart2, kEuEnd3),
    Seasonal(H(2), kEuStart3, kEuEnd4),
    kNoZone,                                // 6
    Seasonal(H(-3, 30), kUsStart, kUsEnd),  // 7 Newfoundland
    Seasonal(H(-4), kUsStart, kUsEnd),
    Seasonal(H(-5), kUsStart, kUsEnd),
    Seasonal(H(-6), kUsStart, kUsEnd),
    Seasonal(H(-7), kUsStart, kUsEnd),
    Seasonal(H(-8), kUsStart, kUsEnd),
    Seasonal(H(-9), kUsStart, kUsEnd),
    Fixed(H(-10)),  // 14 Hawaii
    kNoZone,        // 15
    Fixed(H(8)),    // 16 China
    Fixed(H(9, 30)),
    Seasonal(H(9, 30), kAuStart, kAuEnd),  // 18 Adelaide
    Fixed(H(10)),                          // 19 Brisbane
    Seasonal(H(10), kAuStart, kAuEnd),     // 20 Canberra
    Seasonal(H(10), kAuStart, kAuEnd),     // 21 Sydney
    Seasonal(H(10), kAuStart, kAuEnd),     // 22 Melbourne
    Seasonal(H(10), kTasStart, kAuEnd),    // 23 Hobart
    kNoZone,                               // 24
    Fixed(H(2)),                           // 25 Kaliningrad
    Fixed(H(3)),
    Fixed(H(4)),
    Fixed(H(5)),
    Fixed(H(6)),
    Fixed(H(7)),
    Fixed(H(8)),
    Fixed(H(9)),  // 32 Japan
    Fixed(H(10)),
    Fixed(H(11)),
    Fixed(H(12)),  // 35 Kamchatka
    kNoZone,       // 36
    Fixed(H(3)),   // 37 Kuwait
    Fixed(H(4)),
    Fixed(H(4)),
    Fixed(H(5, 30)),  // 40 India
    Fixed(H(7)),
    Fixed(H(8)),  // 42 Perth
    Fixed(H(8)),
    Fixed(H(8)),
    Fixed(H(8)),
    Fixed(H(9)),  // 46 Yakutsk
    Fixed(H(9)),
    kNoZone,                            // 48
    Fixed(H(2)),                        // 49 South Africa
    kNoZone,                            // 50
    Seasonal(H(12), kNzStart, kNzEnd),  // 51 New Zealand
};

// Display order of the zone pickers. Each entry refers to kRules by index, so entries can be
// regrouped without renumbering rules. Headings carry rule 0, for which ZoneListIndexOfRule
// returns no position.
constexpr std::array<ZoneListEntry, kZoneListSize> kList = {{
    {"---- Select Time Zone ----", 0},
    {"UTC", 1},
    {"---- Europe ----", 0},
    {"WET/WEST: West European Time", 3},
    {"CET/CEST: Central European Time", 4},
    {"EET/EEST: East European Time", 5},
    {"---- North America ----", 0},
    {"NST/NDT: Newfoundland", 7},
    {"AST/ADT: Atlantic Time", 8},
    {"EST/EDT: US Eastern Time", 9},
    {"CST/CDT: US Central Time", 10},
    {"MST/MDT: US Mountain Time", 11},
    {"PST/PDT: US Pacific Time", 12},
    {"AKST/AKDT: US Alaska Time", 13},
    {"HST: US Hawaii Time", 14},
    {"---- Russia ----", 0},
    {"USZ1: Kaliningrad", 25},
    {"MSK: Moscow", 26},
    {"SAMT: Samara", 27},
    {"YEKT: Yekaterinburg", 28},
    {"OMST: Omsk", 29},
    {"KRAT: Krasnoyarsk", 30},
    {"IRKT: Irkutsk", 31},
    {"YAKT: Yakutsk", 46},
    {"VLAT: Vladivostok", 33},
    {"SRET: Srednekolymsk", 34},
    {"PETT: Kamchatka", 35},
    {"---- Asia ----", 0},
    {"Kuwait", 37},
    {"Georgia", 38},
    {"United Arab Emirates", 39},
    {"India", 40},
    {"Thailand", 41},
    {"China", 16},
    {"Taiwan", 43},
    {"Malaysia", 44},
    {"Singapore", 45},
    {"Japan", 32},
    {"South Korea", 47},
    {"---- Australia ----", 0},
    {"WST: Perth", 42},
    {"ACST: Darwin", 17},
    {"ACST/ACDT: Adelaide", 18},
    {"AEST: Brisbane", 19},
    {"AEST/AEDT: Sydney", 21},
    {"AEST/AEDT: Canberra", 20},
    {"AEST/AEDT: Melbourne", 22},
    {"AEST/AEDT: Hobart", 23},
    {"---- Pacific ----", 0},
    {"NZST/NZDT: New Zealand", 51},
    {"---- Africa ----", 0},
    {"South Africa", 49},
}};

// ---- the record's bit fields ------------------------------------------------------------------

struct BitField {
    // The record byte, the lowest bit of the field and its width in bits.
    uint8_t byte;
    uint8_t first;
    uint8_t count;
};
// Byte 0 holds the sign at bit 0 (1 meaning east, "+") and the minutes at bits 1..6; byte 1 holds
// the hours at bits 0..4. Bytes 2 and 3 repeat this layout for the daylight-saving offset.
constexpr BitField kSign{0, 0, 1}, kMinutes{0, 1, 6}, kHours{1, 0, 5};
constexpr BitField kDstSign{2, 0, 1}, kDstMinutes{2, 1, 6}, kDstHours{3, 0, 5};
// First bytes of the two three-byte change points: the start at 4..6 and the end at 7..9.
constexpr uint8_t kStartByte = 4, kEndByte = 7;
// Within a change point: week in bits 0..2 and hour in bits 3..7 of the first byte, day in bits
// 0..2 and month in bits 3..6 of the second, minute in bits 0..5 of the third.
constexpr BitField Week(uint8_t at) { return {at, 0, 3}; }
constexpr BitField Hour(uint8_t at) { return {at, 3, 5}; }
constexpr BitField Day(uint8_t at) { return {static_cast<uint8_t>(at + 1), 0, 3}; }
constexpr BitField MonthOf(uint8_t at) { return {static_cast<uint8_t>(at + 1), 3, 4}; }
constexpr BitField Minute(uint8_t at) { return {static_cast<uint8_t>(at + 2), 0, 6}; }
constexpr BitField kDaylight{10, 0, 1};

// Width ones shifted to the field: kMinutes {0, 1, 6} gives 0x3F << 1 = 0x7E, and Hour gives 0x1F
// << 3 = 0xF8.
constexpr uint8_t Mask(const BitField& f) { return static_cast<uint8_t>(((1u << f.count) - 1u) << f.first); }

uint8_t Get(const ZoneRecord& record, const BitField& f) {
    return static_cast<uint8_t>((record[f.byte] & Mask(f)) >> f.first);
}

// Clears only the field's bits and masks the shifted value, so a value too wide is cut to its low
// bits instead of spilling into a neighbour: 40 in the 5-bit hours field stores 8.
void Put(ZoneRecord& record, const BitField& f, unsigned value) {
    record[f.byte] = static_cast<uint8_t>((record[f.byte] & ~Mask(f)) | ((value << f.first) & Mask(f)));
}

// Stores the value, then says whether it was in range.
bool PutChecked(ZoneRecord& record, const BitField& f, unsigned value, unsigned highest) {
    // The range test uses the full value, so a cut value like that still returns false.
    Put(record, f, value);
    return value <= highest;
}

ZoneChange ReadChange(const ZoneRecord& record, uint8_t at) {
    return {Get(record, Week(at)), Get(record, Hour(at)), Get(record, Day(at)), Get(record, MonthOf(at)),
            Get(record, Minute(at))};
}

// Unpacks T0/T1 or T2/T3: week from bits 4..6, month from the low nibble, day from the low three
// bits, and hour from bits 3..7 plus one; the minute is always 0. The bytes 0x12 and 0x0E store
// week 1, month 2, day 6 and hour 2. The && chain stops at the first failure, leaving the later
// fields untouched.
bool PutChange(ZoneRecord& record, uint8_t at, uint8_t weekMonth, uint8_t dayHour) {
    return PutChecked(record, Week(at), (weekMonth >> 4) & 7u, 4) &&
           PutChecked(record, MonthOf(at), weekMonth & 15u, 11) && PutChecked(record, Day(at), dayHour & 7u, 6) &&
           PutChecked(record, Hour(at), (dayHour >> 3) + 1u, 23) && PutChecked(record, Minute(at), 0, 59);
}

bool SameOffset(const ZoneOffset& a, const ZoneOffset& b) {
    return a.east == b.east && a.hours == b.hours && a.minutes == b.minutes;
}

bool SameChange(const ZoneChange& a, const ZoneChange& b) {
    return a.week == b.week && a.hour == b.hour && a.day == b.day && a.month == b.month && a.minute == b.minute;
}

}  // namespace

std::span<const ZoneRule, kZoneRuleCount> ZoneRules() { return kRules; }

// Tests only the daylight-saving offset bytes T6 and T7, not the change bytes.
bool RuleHasDaylightSaving(const ZoneRule& rule) { return rule[6] != 0 || rule[7] != 0; }

std::span<const ZoneListEntry, kZoneListSize> ZoneList() { return kList; }

// Returns the first matching position. Rule 0 and any rule that no entry carries (2, or anything
// past 51) give -1.
int ZoneListIndexOfRule(int rule) {
    for (std::size_t i = 0; i < kList.size(); ++i)
        if (kList[i].rule == rule && rule != 0) return static_cast<int>(i);
    return -1;
}

ZoneOffset ReadOffset(const ZoneRecord& record) {
    return {Get(record, kSign) != 0, Get(record, kHours), Get(record, kMinutes)};
}

ZoneOffset ReadDaylightOffset(const ZoneRecord& record) {
    return {Get(record, kDstSign) != 0, Get(record, kDstHours), Get(record, kDstMinutes)};
}

ZoneChange ReadDaylightStart(const ZoneRecord& record) { return ReadChange(record, kStartByte); }
ZoneChange ReadDaylightEnd(const ZoneRecord& record) { return ReadChange(record, kEndByte); }
bool HasDaylightSaving(const ZoneRecord& record) { return Get(record, kDaylight) != 0; }

bool BuildZoneRecord(int ruleIndex, ZoneRecord& record) {
    if (ruleIndex < 0 || static_cast<std::size_t>(ruleIndex) >= kRules.size()) return false;
    const ZoneRule& t = kRules[static_cast<std::size_t>(ruleIndex)];
    // Bit 7 of T5 clear means east, stored as sign 1.
    Put(record, kSign, (t[5] & 0x80) == 0 ? 1 : 0);
    // Hours come from the low five bits of T5 and minutes from T4 in steps of five; India's T5 =
    // 5, T4 = 6 give 5 h 30 min. A kNoZone slot fails here, because 0x7F & 0x1F = 31 exceeds 23.
    if (!PutChecked(record, kHours, t[5] & 0x1Fu, 23) || !PutChecked(record, kMinutes, t[4] * 5u, 59)) return false;
    const bool daylight = RuleHasDaylightSaving(t);
    Put(record, kDaylight, daylight ? 1 : 0);
    // Zeroing every daylight-saving field means a record that held a seasonal zone keeps no old
    // dates once a fixed zone is built into it.
    if (!daylight) {
        Put(record, kDstSign, 1);
        for (const BitField& f :
             {kDstMinutes, kDstHours, Week(kStartByte), Hour(kStartByte), Day(kStartByte), MonthOf(kStartByte),
              Minute(kStartByte), Week(kEndByte), Hour(kEndByte), Day(kEndByte), MonthOf(kEndByte), Minute(kEndByte)})
            Put(record, f, 0);
        return true;
    }
    Put(record, kDstSign, 1);
    // A Seasonal rule gives +1 h 0 min, then the start and end changes. A failure in the start
    // leaves the end change as it was.
    return PutChecked(record, kDstHours, t[7] & 0x1Fu, 23) && PutChecked(record, kDstMinutes, t[6] * 5u, 59) &&
           PutChange(record, kStartByte, t[0], t[1]) && PutChange(record, kEndByte, t[2], t[3]);
}

int MatchZone(const ZoneRecord& record) {
    for (std::size_t index = 0; index < kRules.size(); ++index) {
        // A fresh zeroed record for each candidate, so bits that BuildZoneRecord keeps do not
        // carry over from the previous index.
        ZoneRecord built{};
        built[2] = 1;
        if (!BuildZoneRecord(static_cast<int>(index), built)) continue;
        // Without daylight saving, only the standard offset and the flag are compared, so whatever
        // the unit holds in its unused daylight-saving fields does not block a match.
        if (!SameOffset(ReadOffset(built), ReadOffset(record)) || HasDaylightSaving(built) != HasDaylightSaving(record))
            continue;
        if (HasDaylightSaving(built) && (!SameOffset(ReadDaylightOffset(built), ReadDaylightOffset(record)) ||
                                         !SameChange(ReadDaylightStart(built), ReadDaylightStart(record)) ||
                                         !SameChange(ReadDaylightEnd(built), ReadDaylightEnd(record))))
            continue;
        // The first hit wins: a UTC+8 record yields 16 even when it was built from 42, and a
        // Sydney record yields 20.
        return static_cast<int>(index);
    }
    // Also reached when the minutes are not a multiple of 5 or a change lies on a minute other
    // than 0, since built records always hold multiples of 5 and minute 0.
    return -1;
}

}  // namespace zbrv
