// The text of a stored time stamp (seconds since 1970 plus the zone bias of that moment),
// as the profile and configuration descriptions show it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zbrv {

// As units store it: signed 32-bit seconds since 1970-01-01 UTC, then a signed 16-bit
// bias in minutes east of UTC, both little-endian.
struct TimeStamp {
    int32_t seconds = 0;
    int16_t bias = 0;
};
inline constexpr size_t kTimeStampBytes = 6;

TimeStamp ReadTimeStamp(const uint8_t* bytes);
void WriteTimeStamp(const TimeStamp& stamp, uint8_t* bytes);

// "<date>, <time> (<bias>)": the local date in the locale's short form, the local time
// without seconds, the bias as hours and minutes ("-1:30"). Empty below one second.
std::string FormatStamp(const TimeStamp& stamp);

// Only the bias part, "+2:00" or "-0:30".
std::string FormatBias(int bias);

// Now, with the bias of the local zone in effect at this moment.
TimeStamp CurrentTimeStamp();

}  // namespace zbrv
