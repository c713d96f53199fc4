// Where a unit reports the update of its display hardware after a firmware update, and how
// the configurator reads it.
//
// The fields live in the unit's status m_System section (USB: read after the section
// offsets; Ethernet: part of the whole status record). Section bytes:
//
//   0     size byte
//   1     format of these fields; 5 or less: only the legacy target byte is valid
//   2     legacy target version, the target of all three displays for formats up to 5
//   3..5  current display version of displays 1, 2, 3 (0: no display, 0xFF: not known)
//   6..8  target display version of displays 1, 2, 3 (0: nothing to do)
//
// Whatever lies beyond the size the unit reports (or beyond the Status image's room for
// m_System) reads as 0, so a short section can never make a display look as if it were
// updating. A display counts as updating while its current version is neither 0 nor 0xFF
// and differs from a non-zero target.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zbrv {

inline constexpr size_t kDisplayUpdateFormat = 1;
inline constexpr size_t kDisplayUpdateLegacyTarget = 2;
inline constexpr size_t kDisplayUpdateCurrent = 3;
inline constexpr size_t kDisplayUpdateTarget = 6;
inline constexpr uint8_t kDisplayUpdateLegacyFormat = 5;
inline constexpr size_t kDisplayCount = 3;

struct DisplayUpdateState {
    std::array<uint8_t, kDisplayCount> current{};
    std::array<uint8_t, kDisplayCount> target{};

    bool Needs(size_t display) const {
        const uint8_t c = current[display];
        return target[display] != 0 && c != 0 && c != 0xFF && c != target[display];
    }
    int Count() const {
        int n = 0;
        for (size_t i = 0; i < kDisplayCount; ++i) n += Needs(i) ? 1 : 0;
        return n;
    }
};

// `section` starts with the size byte and holds what the unit reported; bytes beyond it
// read as 0.
inline DisplayUpdateState DecodeDisplayUpdate(std::span<const uint8_t> section) {
    auto at = [&](size_t i) -> uint8_t { return i < section.size() ? section[i] : 0; };
    DisplayUpdateState s;
    const bool legacy = at(kDisplayUpdateFormat) <= kDisplayUpdateLegacyFormat;
    for (size_t i = 0; i < kDisplayCount; ++i) {
        s.current[i] = at(kDisplayUpdateCurrent + i);
        s.target[i] = legacy ? at(kDisplayUpdateLegacyTarget) : at(kDisplayUpdateTarget + i);
    }
    return s;
}

}  // namespace zbrv
