// Record layouts of emulated units: where a unit keeps each section of its configuration
// and status records, and the engine that lays section contents out in that order.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zbrv::sim {

// Both records have 23 table entries; the entry index k locates one section.
inline constexpr size_t kTableEntries = 23;
// A configuration record larger than this cannot travel in one answer datagram
// (1500 bytes less the 22-byte header and the kind byte).
inline constexpr size_t kMaxRecordInOneAnswer = 1477;

enum class RecordKind : uint8_t { Setup, Status };

// One section as a unit keeps it.
struct SectionPlacement {
    uint8_t entry = 0;     // table entry index 0..22
    uint16_t address = 0;  // record address of its first byte
    uint16_t size = 0;     // the size the unit reports (counting the size field itself)
};

struct RecordLayout {
    RecordKind kind = RecordKind::Setup;
    uint8_t tableSize = 0;    // m_Offset.size: the table bytes counting the size byte
    uint16_t recordSize = 0;  // m_Size1
    std::vector<SectionPlacement> sections;
};

// A unit generation: its configuration and its status record layouts.
struct LayoutPreset {
    std::string_view name;
    std::string_view description;
    RecordLayout setup;
    RecordLayout status;
};

// "current", "moved", "old", "oversize".
std::vector<LayoutPreset> Presets();
// False when there is no preset of that name.
[[nodiscard]] bool FindPreset(std::string_view name, LayoutPreset& preset);

// Section contents at the full capacity of the configurator's image, by table entry,
// starting with the size field. An empty entry has no place in the image (presence-only
// sections); the engine fills such a section with zeros.
struct SectionContents {
    RecordKind kind = RecordKind::Setup;
    std::array<std::vector<uint8_t>, kTableEntries> entries;
};

// Contents taken from the program's default configuration and status records.
SectionContents DefaultSetupContents();
SectionContents DefaultStatusContents();

// The record offset of the u16 table entry k, and of m_Size1 / m_Offset.size.
size_t TableEntryOffset(RecordKind kind, size_t entry);
size_t TableSizeOffset(RecordKind kind);
size_t RecordSizeOffset(RecordKind kind);
// Width of a section's size field: 2 for the configuration's m_Option, else 1.
size_t SizeFieldWidth(RecordKind kind, size_t entry);

// Checks that a layout can be built: sections after the table and inside the record, no
// overlaps, entries inside the table, sizes that hold their size field. The text says
// what is wrong.
[[nodiscard]] bool CheckLayout(const RecordLayout& layout, std::string& error);

// Variations of a layout for units with more or fewer sections: AppendSection places the
// section of `entry` behind the last byte of the record (which grows by `size`), replacing
// any other place of that entry; DropSection leaves the entry out (its table entry reads 0).
void AppendSection(RecordLayout& layout, uint8_t entry, uint16_t size);
void DropSection(RecordLayout& layout, uint8_t entry);

// Lays the contents out: m_Size1, the table, and each section's first `size` bytes with its
// size field set to `size`. The layout must pass CheckLayout.
std::vector<uint8_t> BuildRecord(const RecordLayout& layout, const SectionContents& contents);

// The address of entry k in a built record, 0 when the record has no such section.
uint16_t SectionAddressIn(const std::vector<uint8_t>& record, RecordKind kind, size_t entry);

}  // namespace zbrv::sim
