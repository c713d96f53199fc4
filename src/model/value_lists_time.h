// The value lists of the real-time clock page: the fields of a time-zone record and the
// local zone that the page edits.
#pragma once
#include "model/code_table.h"

namespace zbrv::lists {

extern const CodeTable kZoneSign;    // offset and daylight-saving sign: 0 "-", 1 "+"
extern const CodeTable kZoneWeek;    // week of the month of a change
extern const CodeTable kZoneDay;     // day of the week of a change
extern const CodeTable kZoneMonth;   // month of a change
extern const CodeTable kLocalZones;  // the `loc` selector

}  // namespace zbrv::lists
