// Layout of the Status image: the configurator's fixed 960-byte copy of a unit's read-only
// status record, built on the same scheme as the Setup image.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/setup_layout.h"

namespace zbrv {

inline constexpr std::size_t kStatusImageSize = 960;
using StatusImageBytes = std::array<uint8_t, kStatusImageSize>;

inline constexpr std::size_t kStatusSize1Offset = 0;                                              // u16 m_Size1
inline constexpr std::size_t kStatusTableSizeOffset = 2;                                          // u8 m_Offset.size
inline constexpr std::size_t kStatusTableFirstEntry = 4;                                          // byte 3 is not used
inline constexpr std::size_t kStatusTableEntries = 23;                                            // u16 at 4, 6, ... 48
inline constexpr std::size_t kStatusTableEnd = kStatusTableFirstEntry + 2 * kStatusTableEntries;  // 50
inline constexpr uint8_t kStatusTableSize = 48;  // m_Offset.size of the current layout
inline constexpr std::size_t kStatusTableReadLength = 50;

// Status head and tail: size byte, three zero bytes, then the magic.
inline constexpr std::size_t kStatusMagicOffset = 4;

// Sections in image order. The ones the program does not read are named after their table
// entries, except the 4-byte section of entry 16, which the page rules test as the "option
// entry" (entry index 6 in that numbering; m_Hands is index 11).
enum class StatusSection : uint8_t {
    Head,
    Entry18,
    Entry20,
    Display,
    Entry48,
    Entry24,
    Hands,
    HandPos,
    Ethernet,
    Dcfr,
    Entry44,
    Option,
    System,
    Tail,
    Count
};
inline constexpr std::size_t kStatusSectionCount = static_cast<std::size_t>(StatusSection::Count);

inline constexpr std::array<SectionLayout, kStatusSectionCount> kStatusSections{{
    {"Head", 52, 12, 4, SizeField::Byte, true, true, 12},
    {"entry18", 64, 68, 18, SizeField::Byte, false, true, 68},
    {"entry20", 132, 8, 20, SizeField::Byte, false, true, 8},
    {"m_Display", 140, 122, 22, SizeField::Byte, true, true, 122},
    {"entry48", 262, 74, 48, SizeField::Byte, false, true, 74},
    {"entry24", 336, 20, 24, SizeField::Byte, false, true, 20},
    {"m_Hands", 356, 108, 26, SizeField::Byte, true, true, 108},
    {"m_HandPos", 464, 157, 28, SizeField::Byte, true, true, 157},
    {"m_Ethernet", 628, 136, 32, SizeField::Byte, true, true, 136},
    {"m_Dcfr", 764, 172, 36, SizeField::Byte, true, true, 172},
    {"entry44", 936, 2, 44, SizeField::Byte, false, true, 1},
    {"m_Option", 938, 4, 16, SizeField::Byte, false, true, 4},
    {"m_System", 942, 8, 8, SizeField::Byte, true, true, 8},
    {"Tail", 952, 8, 6, SizeField::Byte, true, true, 8},
}};

constexpr const SectionLayout& Layout(StatusSection s) { return kStatusSections[static_cast<std::size_t>(s)]; }

// Bytes of no section.
inline constexpr std::size_t kStatusGap1Offset = 621, kStatusGap1Size = 7;
inline constexpr std::size_t kStatusGap2Offset = 950, kStatusGap2Size = 2;

// The default status record carries FF FF 01 in m_Display bytes 1..3.
inline constexpr std::array<uint8_t, 3> kStatusDisplayDefault{0xFF, 0xFF, 0x01};

constexpr std::size_t StatusEntryIndex(uint8_t entryOffset) { return (entryOffset - kStatusTableFirstEntry) / 2; }

constexpr std::optional<StatusSection> FindStatusSection(std::string_view name) {
    return FindSectionIn<StatusSection>(kStatusSections, name);
}

constexpr uint16_t SectionAddress(const StatusImageBytes& image, StatusSection s) {
    return le::Get16(image.data() + Layout(s).entryOffset);
}

constexpr uint8_t SectionSize(const StatusImageBytes& image, StatusSection s) { return image[Layout(s).imageOffset]; }

namespace detail {
constexpr bool StatusSectionsInOrder() {
    std::size_t at = 52;
    for (const SectionLayout& s : kStatusSections) {
        if (s.imageOffset == kStatusGap1Offset + kStatusGap1Size && at == kStatusGap1Offset) at = s.imageOffset;
        if (s.imageOffset == kStatusGap2Offset + kStatusGap2Size && at == kStatusGap2Offset) at = s.imageOffset;
        if (s.imageOffset != at || s.entryOffset < kStatusTableFirstEntry || s.entryOffset >= kStatusTableEnd ||
            s.entryOffset % 2 != 0 || s.defaultSize > s.capacity)
            return false;
        at += s.capacity;
    }
    return at == kStatusImageSize;
}
constexpr bool StatusEntriesUnique() {
    for (std::size_t i = 0; i < kStatusSectionCount; ++i)
        for (std::size_t j = i + 1; j < kStatusSectionCount; ++j)
            if (kStatusSections[i].entryOffset == kStatusSections[j].entryOffset) return false;
    return true;
}
}  // namespace detail

static_assert(detail::StatusSectionsInOrder());
static_assert(detail::StatusEntriesUnique());
static_assert(kStatusTableEnd == 50 && kStatusTableSizeOffset + kStatusTableSize == kStatusTableEnd);
static_assert(Layout(StatusSection::Head).imageOffset + kStatusMagicOffset == 56);
static_assert(Layout(StatusSection::Tail).imageOffset + kStatusMagicOffset == 956);
static_assert(StatusEntryIndex(Layout(StatusSection::Option).entryOffset) == 6);
static_assert(StatusEntryIndex(Layout(StatusSection::Hands).entryOffset) == 11);

}  // namespace zbrv
