// Little-endian loads and stores inside a record buffer: every number in the units'
// configuration and status records is little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zbrv::le {

constexpr uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

constexpr void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Width 1, 2 or 4; other widths read as 0 and are not stored.
constexpr uint32_t GetN(const uint8_t* p, std::size_t width) {
    switch (width) {
        case 1:
            return p[0];
        case 2:
            return Get16(p);
        case 4:
            return Get32(p);
        default:
            return 0;
    }
}

constexpr void PutN(uint8_t* p, std::size_t width, uint32_t v) {
    switch (width) {
        case 1:
            p[0] = static_cast<uint8_t>(v);
            break;
        case 2:
            Put16(p, static_cast<uint16_t>(v));
            break;
        case 4:
            Put32(p, v);
            break;
        default:
            break;
    }
}

}  // namespace zbrv::le
