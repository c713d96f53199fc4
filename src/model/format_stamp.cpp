// Time-stamp texts for profile and configuration descriptions.
#include "model/format_stamp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zbrv {

TimeStamp ReadTimeStamp(const uint8_t* bytes) {
    TimeStamp stamp;
    // Four bytes little-endian: 10 00 00 00 gives 16 seconds; the unsigned sum is cast to int32,
    // so values with the high bit set come out negative.
    stamp.seconds = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    // Two little-endian bytes C4 FF give 0xFFC4, read as int16 -60, one hour west.
    stamp.bias = static_cast<int16_t>(static_cast<uint16_t>(bytes[4] | bytes[5] << 8));
    return stamp;
}

void WriteTimeStamp(const TimeStamp& stamp, uint8_t* bytes) {
    const auto seconds = static_cast<uint32_t>(stamp.seconds);
    const auto bias = static_cast<uint16_t>(stamp.bias);
    // The low byte goes first, the inverse of ReadTimeStamp.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(seconds >> (8 * i));
    bytes[4] = static_cast<uint8_t>(bias);
    bytes[5] = static_cast<uint8_t>(bias >> 8);
}

std::string FormatBias(int bias) {
    // The sign belongs to the whole bias: half an hour west is "-0:30", not "+0:30".
    const int magnitude = std::abs(bias);
    char text[24];
    // A bias of -90 has magnitude 90, one hour and 30 minutes: "-1:30"; 24 bytes hold any int.
    std::snprintf(text, sizeof text, "%c%d:%02d", bias < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string FormatStamp(const TimeStamp& stamp) {
    if (stamp.seconds < 1) return {};
    const std::time_t when = stamp.seconds;
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return {};
    char date[64];
    char time[32];
    // strftime returns 0 when the text does not fit, and the stamp then formats as empty.
    if (std::strftime(date, sizeof date, "%x", &local) == 0 || std::strftime(time, sizeof time, "%H:%M", &local) == 0)
        return {};
    return std::string(date) + ", " + time + " (" + FormatBias(stamp.bias) + ")";
}

TimeStamp CurrentTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    TimeStamp stamp;
    stamp.seconds = static_cast<int32_t>(now);
    // tm_gmtoff already counts daylight time when it is in effect.
    stamp.bias = static_cast<int16_t>(local.tm_gmtoff / 60);
    return stamp;
}

}  // namespace zbrv
