// Small value helpers the pages share: range clamping and the texts of IP and MAC
// addresses. (The size a text field takes is BoundedTextSize of the field catalogue.)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zbrv {

// A value below `low` becomes `low`, one above `high` becomes `high`.
constexpr int ClampToRange(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// "%d.%d.%d.%d" of an address held with its first octet in the most significant byte.
std::string IpText(uint32_t address);
// "%02X-%02X-%02X-%02X-%02X-%02X" of six bytes in memory order; the address that units
// leave in an unprogrammed flash reads "(Wrong address!)".
std::string MacText(const uint8_t mac[6]);

}  // namespace zbrv
