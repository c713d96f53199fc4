// The real-time clock page's lists; each stores the entry's position.
#include "model/value_lists_time.h"

namespace zbrv::lists {
namespace {

constexpr CodeEntry kZoneSignData[] = {{0, "-"}, {1, "+"}};
constexpr CodeEntry kZoneWeekData[] = {{0, "First"}, {1, "Second"}, {2, "Third"}, {3, "Fourth"}, {4, "Last"}};
// The units' own dialog spells Thursday this way; operators know the text.
constexpr CodeEntry kZoneDayData[] = {{0, "Monday"}, {1, "Tuesday"},  {2, "Wednesday"}, {3, "Thirthday"},
                                      {4, "Friday"}, {5, "Saturday"}, {6, "Sunday"}};
constexpr CodeEntry kZoneMonthData[] = {{0, "January"},   {1, "February"}, {2, "March"},     {3, "April"},
                                        {4, "May"},       {5, "June"},     {6, "July"},      {7, "August"},
                                        {8, "September"}, {9, "October"},  {10, "November"}, {11, "December"}};
constexpr CodeEntry kLocalZonesData[] = {{0, "Local Time Zone 1"}, {1, "Local Time Zone 2"}};

}  // namespace

const CodeTable kZoneSign = kZoneSignData;
const CodeTable kZoneWeek = kZoneWeekData;
const CodeTable kZoneDay = kZoneDayData;
const CodeTable kZoneMonth = kZoneMonthData;
const CodeTable kLocalZones = kLocalZonesData;

}  // namespace zbrv::lists
