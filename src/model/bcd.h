// Times and counters that a unit keeps as BCD bytes, two decimal digits to a byte (GPI times
// hh:mm:ss:ff, the KSB item offset, the generator's start time).
#pragma once
#include <algorithm>
#include <cstdint>

namespace zbrv {

// The largest number one BCD byte holds.
inline constexpr unsigned kBcdByteMax = 99;

// 0..99 as its BCD byte; a larger number is stored as 0x99, the largest the unit takes.
constexpr uint8_t ToBcdByte(unsigned number) {
    if (number > kBcdByteMax) return 0x99;
    return static_cast<uint8_t>(((number / 10) << 4) | (number % 10));
}

// A BCD byte as 0..99. A digit above 9 (a byte no unit should hold) counts as 9, so such a
// byte shows as the nearest number instead of one beyond the range.
constexpr unsigned FromBcdByte(uint8_t byte) { return std::min(byte >> 4, 9) * 10u + std::min(byte & 0x0F, 9); }

// Byte `index` (0: the least significant) of a little-endian number of BCD bytes.
constexpr uint8_t BcdByteAt(uint32_t value, unsigned index) { return static_cast<uint8_t>(value >> (8 * index)); }

// `value` with byte `index` replaced by the BCD byte of `number`.
constexpr uint32_t WithBcdByte(uint32_t value, unsigned index, unsigned number) {
    const unsigned shift = 8 * index;
    return (value & ~(0xFFu << shift)) | (uint32_t{ToBcdByte(number)} << shift);
}

static_assert(ToBcdByte(59) == 0x59 && ToBcdByte(100) == 0x99 && FromBcdByte(0x23) == 23);

}  // namespace zbrv
