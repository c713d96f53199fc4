// The named time zones the program knows: their rules as data, the 11-byte time-zone record
// that m_Realtime and m_KsbMaster keep per zone, building a record from a rule and finding
// the rule that a unit's record follows.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zbrv {

inline constexpr std::size_t kZoneRecordSize = 11;
using ZoneRecord = std::array<uint8_t, kZoneRecordSize>;

// A rule as the program keeps it: T0..T7 (start week and month, start day and hour - 1, the
// same for the end, offset minutes / 5, offset hours with bit 7 for west of UTC, the
// daylight-saving offset minutes / 5 and hours).
using ZoneRule = std::array<uint8_t, 8>;
inline constexpr std::size_t kZoneRuleCount = 52;
// The rules by index; a few indices hold a pattern that never builds a record.
std::span<const ZoneRule, kZoneRuleCount> ZoneRules();
bool RuleHasDaylightSaving(const ZoneRule& rule);

// One entry of the zone lists of the time pages; headings carry rule 0.
struct ZoneListEntry {
    std::string_view text;
    uint8_t rule;
};
inline constexpr std::size_t kZoneListSize = 52;
std::span<const ZoneListEntry, kZoneListSize> ZoneList();
// The list position of the first entry of `rule`; -1 when none.
int ZoneListIndexOfRule(int rule);

// The fields of a time-zone record (bits not named here are kept by every write).
struct ZoneOffset {
    bool east = true;  // sign: "+"
    uint8_t hours = 0;
    uint8_t minutes = 0;
};
struct ZoneChange {
    uint8_t week = 0;  // 0 "First" .. 4 "Last"
    uint8_t hour = 0;
    uint8_t day = 0;    // 0 "Monday" .. 6 "Sunday"
    uint8_t month = 0;  // 0 "January" .. 11 "December"
    uint8_t minute = 0;
};
ZoneOffset ReadOffset(const ZoneRecord& record);
ZoneOffset ReadDaylightOffset(const ZoneRecord& record);
ZoneChange ReadDaylightStart(const ZoneRecord& record);
ZoneChange ReadDaylightEnd(const ZoneRecord& record);
bool HasDaylightSaving(const ZoneRecord& record);

// Writes the rule's fields into `record`, keeping every other bit. A field is stored before
// it is checked: a failing build (a value out of range, or a rule index out of the table)
// leaves the fields filled so far, the failing one included. Without daylight saving the
// daylight-saving fields are cleared (sign "+").
[[nodiscard]] bool BuildZoneRecord(int ruleIndex, ZoneRecord& record);
// The first rule whose record equals `record` in the fields that matter (the offset and the
// daylight-saving bit; with daylight saving also its offset, start and end); -1 when none.
int MatchZone(const ZoneRecord& record);

}  // namespace zbrv
