// The texts that lists and tables show for a LAN unit: product, mode byte, mode letter and
// the display modes of its two displays.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "link/device_info.h"

namespace zbrv {

// Mode bytes of the datagram header (kSenderModeAt); 4, a PC, is link's kModePc.
enum UnitMode : uint8_t {
    kModeUndefined = 0,
    kModeMaster = 1,
    kModeDisplay = 2,
    kModeClock = 3,
    kModeHxr = 5,
    kModeDmq = 6,
    kModeConverter = 8,
    kModeOverlay = 9,
};

// "Master", "Display", ... by mode byte; "Unknown Device" for bytes without a name.
std::string ModeText(uint8_t modeByte);
// The mode column by the MODE letter ("N" -> "NTP", "M" -> "KSB." + group, ...).
std::string ModeColumnText(std::string_view mode, std::string_view group);
// What a display shows, from its TIMER value and the MODE letter; empty when unknown.
std::string DisplayModeText(std::string_view timer, std::string_view mode);
// "Protected", "unknown", a product name the unit sent, or the product table's name.
std::string ProductText(bool isProtected, std::string_view product);

std::string ProductText(const DeviceInfo& unit);
std::string ModeText(const DeviceInfo& unit);
std::string ModeColumnText(const DeviceInfo& unit);
// display 0 or 1; any other number gives an empty text.
std::string DisplayModeText(const DeviceInfo& unit, int display);

}  // namespace zbrv
