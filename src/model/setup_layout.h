// Layout of the Setup image: the configurator's fixed 2013-byte copy of a unit's
// configuration record. Every section has a fixed place and capacity; the same offsets
// are what a unit of the current layout reports in its offset table.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/record_bytes.h"

namespace zbrv {

// Carried by the head and the tail of both records (on the wire 4A 4C 4F 48).
inline constexpr uint32_t kRecordMagic = 0x484F4C4Au;

// How a section states its own length in its first bytes (the length counts itself).
enum class SizeField : uint8_t { Byte = 1, Word = 2 };

// One section of a record image.
struct SectionLayout {
    std::string_view name;  // member name used in field paths and messages ("m_System")
    uint16_t imageOffset;   // place in the image
    uint16_t capacity;      // room in the image; a larger size reported by a unit is cut to it
    uint8_t entryOffset;    // record offset of the u16 table entry that locates the section
                            // on the unit; 0: the section has no entry
    SizeField sizeField;
    bool read;             // false: the program only carries the bytes (no reader, no fields)
    bool ownsEntry;        // false: the section borrows another section's entry (m_Display119)
    uint16_t defaultSize;  // size field of the built-in default record
};

// ---------------------------------------------------------------------------------------
// Setup image

inline constexpr std::size_t kSetupImageSize = 2013;
using SetupImageBytes = std::array<uint8_t, kSetupImageSize>;

// Record header in front of the sections.
inline constexpr std::size_t kSetupSize1Offset = 4;      // u16 m_Size1
inline constexpr std::size_t kSetupTableSizeOffset = 6;  // u8 m_Offset.size
inline constexpr std::size_t kSetupTableFirstEntry = 7;  // first u16 of m_Offset.u.s
inline constexpr std::size_t kSetupTableEntries = 23;
inline constexpr std::size_t kSetupTableEnd = kSetupTableFirstEntry + 2 * kSetupTableEntries;  // 53
inline constexpr uint8_t kSetupTableSize = 47;  // m_Offset.size of the current layout
// The unit's offset table is fetched as m_Size1, m_Offset.size and the entries in one go.
inline constexpr std::size_t kSetupTableReadLength = 49;

// Sections in image order. Entry49 and Entry17 are the two sections the program carries
// but never reads (named after their table entries).
enum class SetupSection : uint8_t {
    Head,
    Gpi,
    Keybd,
    Name,
    Entry49,
    Serial,
    Display,
    Hdmi,
    Read,
    Hands,
    Option,
    Ethernet,
    Realtime,
    KsbMaster,
    Gen,
    System,
    Entry17,
    Meta,
    Tail,
    Konst,
    Display119,
    Count
};
inline constexpr std::size_t kSetupSectionCount = static_cast<std::size_t>(SetupSection::Count);

// Table entry offsets used only to test whether the unit has the section.
inline constexpr uint8_t kSetupEntryHandPos = 31;    // clock-hand position section
inline constexpr uint8_t kSetupEntryDcfReader = 39;  // DCF reader section
inline constexpr uint8_t kSetupEntryUnused = 41;     // no section in any known firmware

// m_Display119 is the m_Display section of firmware up to 1.19 (2-byte entries). It has no
// entry of its own: it is read from, and its fields are written to, the unit's m_Display
// section (entry 25), only its bytes sit in a 41-byte place of their own.
inline constexpr std::array<SectionLayout, kSetupSectionCount> kSetupSections{{
    {"m_Head", 53, 30, 7, SizeField::Byte, true, true, 30},
    {"m_Gpi", 83, 34, 21, SizeField::Byte, true, true, 34},
    {"m_Keybd", 117, 48, 33, SizeField::Byte, true, true, 48},
    {"m_Name", 165, 151, 43, SizeField::Byte, true, true, 151},
    {"entry49", 316, 191, 49, SizeField::Byte, false, true, 191},
    {"m_Serial", 507, 7, 23, SizeField::Byte, true, true, 7},
    {"m_Display", 514, 161, 25, SizeField::Byte, true, true, 161},
    {"m_Hdmi", 675, 102, 51, SizeField::Byte, true, true, 102},
    {"m_Read", 777, 19, 27, SizeField::Byte, true, true, 19},
    {"m_Hands", 796, 4, 29, SizeField::Byte, true, true, 4},
    {"m_Option", 800, 655, 19, SizeField::Word, true, true, 655},
    {"m_Ethernet", 1455, 52, 35, SizeField::Byte, true, true, 52},
    {"m_Realtime", 1507, 35, 37, SizeField::Byte, true, true, 35},
    {"m_KsbMaster", 1542, 146, 45, SizeField::Byte, true, true, 146},
    {"m_Gen", 1688, 28, 47, SizeField::Byte, true, true, 28},
    {"m_System", 1716, 24, 11, SizeField::Byte, true, true, 24},
    {"entry17", 1740, 2, 17, SizeField::Byte, false, true, 2},
    {"m_Meta", 1742, 209, 15, SizeField::Byte, true, true, 209},
    {"Tail", 1951, 7, 9, SizeField::Byte, true, true, 7},
    {"m_Konst", 1958, 8, 13, SizeField::Byte, true, true, 8},
    {"m_Display119", 1966, 41, 25, SizeField::Byte, true, false, 41},
}};

constexpr const SectionLayout& Layout(SetupSection s) { return kSetupSections[static_cast<std::size_t>(s)]; }

// Head and tail bytes owned by the record scheme.
inline constexpr std::size_t kHeadMagicOffset = 1;          // u32 in m_Head and Tail
inline constexpr std::size_t kHeadVersionOffset = 5;        // u16 firmware version, major*256+minor
inline constexpr std::size_t kHeadProfileNumberOffset = 7;  // active profile 1..10
inline constexpr std::size_t kHeadProfileNameOffset = 8;    // 10 characters
inline constexpr std::size_t kHeadProfileNameLength = 10;
inline constexpr std::size_t kHeadMaskOffset = 18;          // three u32 masks
inline constexpr std::size_t kHeadFunctionMaskOffset = 26;  // the third: functions that gate pages
inline constexpr std::size_t kKonstProductOffset = 5;       // product number (ProductTable index)
inline constexpr std::size_t kSystemTimeSourceOffset = 19;  // completed for short m_System sections
inline constexpr std::size_t kSystemShortSize = 19;         // m_System sizes up to this lack byte 19

// The 23 entries of the offset table in record order: which section each one locates.
struct SetupTableEntry {
    uint8_t offset;                       // record offset of the u16 entry
    std::optional<SetupSection> section;  // empty: presence-only entry or no section
};

inline constexpr std::array<SetupTableEntry, kSetupTableEntries> kSetupTable{{
    {7, SetupSection::Head},      {9, SetupSection::Tail},       {11, SetupSection::System},
    {13, SetupSection::Konst},    {15, SetupSection::Meta},      {17, SetupSection::Entry17},
    {19, SetupSection::Option},   {21, SetupSection::Gpi},       {23, SetupSection::Serial},
    {25, SetupSection::Display},  {27, SetupSection::Read},      {29, SetupSection::Hands},
    {kSetupEntryHandPos, {}},     {33, SetupSection::Keybd},     {35, SetupSection::Ethernet},
    {37, SetupSection::Realtime}, {kSetupEntryDcfReader, {}},    {kSetupEntryUnused, {}},
    {43, SetupSection::Name},     {45, SetupSection::KsbMaster}, {47, SetupSection::Gen},
    {49, SetupSection::Entry49},  {51, SetupSection::Hdmi},
}};

// Index of a table entry (0..22) from its record offset.
constexpr std::size_t SetupEntryIndex(uint8_t entryOffset) { return (entryOffset - kSetupTableFirstEntry) / 2; }

// The section of a layout table that carries `name`, as that table's enum.
template <typename Section, std::size_t N>
constexpr std::optional<Section> FindSectionIn(const std::array<SectionLayout, N>& sections, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (sections[i].name == name) return static_cast<Section>(i);
    return std::nullopt;
}

constexpr std::optional<SetupSection> FindSetupSection(std::string_view name) {
    return FindSectionIn<SetupSection>(kSetupSections, name);
}

// The unit-side address of a section as the image's offset table holds it (0: the unit has
// no such section). m_Display119 answers with m_Display's entry.
constexpr uint16_t SetupEntryValue(const SetupImageBytes& image, uint8_t entryOffset) {
    return entryOffset == 0 ? 0 : le::Get16(image.data() + entryOffset);
}
constexpr uint16_t SectionAddress(const SetupImageBytes& image, SetupSection s) {
    return SetupEntryValue(image, Layout(s).entryOffset);
}

// The size field of a section in the image (not cut to the capacity).
constexpr uint16_t SectionSize(const SetupImageBytes& image, SetupSection s) {
    const SectionLayout& l = Layout(s);
    const uint8_t* p = image.data() + l.imageOffset;
    return l.sizeField == SizeField::Word ? le::Get16(p) : p[0];
}

// ---------------------------------------------------------------------------------------
// Compile-time checks of the layout.

namespace detail {
constexpr bool SectionsTileImage(const auto& sections, std::size_t first, std::size_t end) {
    std::size_t at = first;
    for (const SectionLayout& s : sections) {
        if (s.imageOffset != at) return false;
        at += s.capacity;
    }
    return at == end;
}
constexpr bool TableMatchesSections() {
    for (std::size_t i = 0; i < kSetupTableEntries; ++i) {
        const SetupTableEntry& e = kSetupTable[i];
        if (e.offset != kSetupTableFirstEntry + 2 * i) return false;
        if (e.section && Layout(*e.section).entryOffset != e.offset) return false;
    }
    for (std::size_t i = 0; i < kSetupSectionCount; ++i) {
        const SectionLayout& l = kSetupSections[i];
        if (!l.ownsEntry) continue;
        const SetupTableEntry& e = kSetupTable[SetupEntryIndex(l.entryOffset)];
        if (!e.section || static_cast<std::size_t>(*e.section) != i) return false;
    }
    return true;
}
}  // namespace detail

// The sections follow the offset table without gaps; the last 6 bytes are never read.
static_assert(detail::SectionsTileImage(kSetupSections, kSetupTableEnd, kSetupImageSize - 6));
static_assert(detail::TableMatchesSections());
static_assert(kSetupTableEnd == 53 && Layout(SetupSection::Head).imageOffset == kSetupTableEnd);
static_assert(Layout(SetupSection::System).imageOffset + kSystemTimeSourceOffset == 1735);
static_assert(Layout(SetupSection::Ethernet).imageOffset == 1455);
static_assert(Layout(SetupSection::Option).capacity == 655 &&
              Layout(SetupSection::Option).sizeField == SizeField::Word);
static_assert(Layout(SetupSection::Display119).entryOffset == Layout(SetupSection::Display).entryOffset);
static_assert(Layout(SetupSection::Tail).imageOffset == 1951 && Layout(SetupSection::Konst).imageOffset == 1958);
static_assert(kHeadFunctionMaskOffset + 4 <= 30 && kHeadProfileNameOffset + kHeadProfileNameLength <= 18);
static_assert(kSetupTableFirstEntry - 1 + kSetupTableSize == kSetupTableEnd);

}  // namespace zbrv
