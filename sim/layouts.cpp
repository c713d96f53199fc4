// Layout presets of emulated unit generations and the re-layout engine.
#include "sim/layouts.h"

#include <algorithm>

#include "model/default_record.h"
#include "model/record_bytes.h"
#include "model/setup_layout.h"
#include "model/status_layout.h"

namespace zbrv::sim {

namespace {

// Fixed-size arrays let each preset be built and checked entirely in constant evaluation.
template <size_t N>
using Placements = std::array<SectionPlacement, N>;

// A placement list with its record size and table size, checked at compile time.
template <size_t N>
struct PresetTable {
    // Counts the size byte too, so a table of tableSize bytes holds (tableSize - 1) / 2 two-byte
    // entries; 29 gives 14 entries (0..13).
    uint8_t tableSize;
    // The record's total length; every section must end at or before it.
    uint16_t recordSize;
    Placements<N> sections;
};

constexpr size_t kSetupTableStart = kSetupTableSizeOffset;    // m_Offset.size byte
constexpr size_t kStatusTableStart = kStatusTableSizeOffset;  // m_Offset.size byte

// Offset of the table's size byte. The entries follow it, so TableStart + tableSize is the first
// byte a section may occupy.
constexpr size_t TableStart(RecordKind kind) {
    return kind == RecordKind::Setup ? kSetupTableStart : kStatusTableStart;
}

// Compile-time check of a preset. Each entry must lie inside both the table and the 23-entry
// array. Each section must start after the table, have a nonzero size and end inside the record.
// No entry may repeat, and no two sections may share a byte.
template <size_t N>
constexpr bool PlacementsValid(RecordKind kind, const PresetTable<N>& table) {
    const size_t tableEnd = TableStart(kind) + table.tableSize;
    const size_t entries = (table.tableSize - 1) / 2;
    for (size_t i = 0; i < N; ++i) {
        const SectionPlacement& s = table.sections[i];
        if (s.entry >= entries || s.entry >= kTableEntries || s.address < tableEnd || s.size == 0 ||
            s.address + s.size > table.recordSize)
            return false;
        for (size_t j = i + 1; j < N; ++j) {
            const SectionPlacement& t = table.sections[j];
            if (s.entry == t.entry) return false;
            // Half-open intervals [address, address + size) overlap only when each starts before
            // the other ends. For example, 100/10 and 110/5 touch but pass.
            if (s.address < t.address + t.size && t.address < s.address + s.size) return false;
        }
    }
    return true;
}

// The configurator's own layout: every section at its image place with its full size.
constexpr PresetTable<20> CurrentSetup() {
    // If the image had fewer than 20 sections, the leftover placements would stay zero-sized and
    // the PlacementsValid assertion would fail. More than 20 would index past the array, which
    // constant evaluation rejects.
    PresetTable<20> out{kSetupTableSize, static_cast<uint16_t>(kSetupImageSize), {}};
    size_t n = 0;
    for (size_t k = 0; k < kSetupTableEntries; ++k) {
        if (!kSetupTable[k].section) continue;
        // The table index k itself is the entry number. Address and size come from the image's own
        // place and full default size.
        const SectionLayout& l = Layout(*kSetupTable[k].section);
        out.sections[n++] = {static_cast<uint8_t>(k), l.imageOffset, l.defaultSize};
    }
    return out;
}

// One placement per status section, with its entry number recovered from the section's table
// offset.
constexpr PresetTable<14> CurrentStatus() {
    PresetTable<14> out{kStatusTableSize, static_cast<uint16_t>(kStatusImageSize), {}};
    for (size_t i = 0; i < kStatusSectionCount; ++i) {
        const SectionLayout& l = kStatusSections[i];
        out.sections[i] = {static_cast<uint8_t>(StatusEntryIndex(l.entryOffset)), l.imageOffset, l.defaultSize};
    }
    return out;
}

// The same sections in reverse order, packed from `start` with `gap` spare bytes behind
// each; `optionSize` replaces the size of the configuration's m_Option (entry 6) when set.
template <size_t N>
constexpr PresetTable<N> Reversed(const PresetTable<N>& from, uint16_t start, uint16_t gap, uint16_t optionSize) {
    // The record size is not copied; it is recomputed from where the last packed section ends.
    PresetTable<N> out{from.tableSize, 0, {}};
    uint16_t at = start;
    for (size_t i = 0; i < N; ++i) {
        // Output slot i takes input slot N - 1 - i, so the configurator's last section comes
        // first.
        SectionPlacement s = from.sections[N - 1 - i];
        if (optionSize != 0 && s.entry == 6) s.size = optionSize;
        s.address = at;
        // Each section is followed by `gap` spare bytes. From start 56, a 30-byte section with gap
        // 1 puts the next at 87. The final `at` also counts the gap behind the last section.
        at = static_cast<uint16_t>(at + s.size + gap);
        out.sections[i] = s;
    }
    out.recordSize = at;
    return out;
}

// Packs {entry, size} pairs in the given order from `start`.
template <size_t N>
constexpr PresetTable<N> Packed(uint8_t tableSize, uint16_t start, const Placements<N>& order) {
    // Input addresses are ignored and rewritten back to back with no gaps, in the order given.
    PresetTable<N> out{tableSize, 0, order};
    uint16_t at = start;
    for (SectionPlacement& s : out.sections) {
        s.address = at;
        at = static_cast<uint16_t>(at + s.size);
    }
    out.recordSize = at;
    return out;
}

constexpr auto kCurrentSetup = CurrentSetup();
constexpr auto kCurrentStatus = CurrentStatus();
// m_Option as a network unit reports it, so that the record fits one answer.
constexpr uint16_t kMovedOptionSize = 100;
// Starts at 56 with one spare byte behind each section and m_Option cut to 100 bytes.
constexpr auto kMovedSetup = Reversed(kCurrentSetup, 56, 1, kMovedOptionSize);
// The status sections keep their sizes (optionSize 0) and get two spare bytes each.
constexpr auto kMovedStatus = Reversed(kCurrentStatus, 52, 2, 0);
// Same placement rule as the moved preset, but m_Option keeps its full size, which pushes the
// record past one answer.
constexpr auto kOversizeSetup = Reversed(kCurrentSetup, 56, 1, 0);

// Older firmware: a 29-byte table (entries 0..13), no m_Meta, short m_System (no time
// source byte, no password), a short keyboard section and smaller display and option parts.
constexpr uint8_t kOldSetupTableSize = 29;
// Sections start right behind the 29-byte table. Entries 4 and 12 are not placed, so BuildRecord
// leaves their table words at zero.
constexpr auto kOldSetup = Packed<12>(kOldSetupTableSize, kSetupTableStart + kOldSetupTableSize,
                                      {{{0, 0, 30},
                                        {1, 0, 7},
                                        {2, 0, 19},
                                        {3, 0, 8},
                                        {5, 0, 2},
                                        {6, 0, 200},
                                        {7, 0, 34},
                                        {8, 0, 7},
                                        {9, 0, 120},
                                        {10, 0, 19},
                                        {11, 0, 4},
                                        {13, 0, 34}}});
// A 10-byte status table: only the head, the tail and m_System.
constexpr uint8_t kOldStatusTableSize = 10;
// For example, the head takes 12 bytes at the first free byte, the tail 8 at +12 and m_System 8 at
// +20. That gives a record of kStatusTableStart + 10 + 28 bytes.
constexpr auto kOldStatus =
    Packed<3>(kOldStatusTableSize, kStatusTableStart + kOldStatusTableSize, {{{0, 0, 12}, {1, 0, 8}, {2, 0, 8}}});

// An edit that breaks any preset fails the build rather than producing an unbuildable layout at
// run time.
static_assert(PlacementsValid(RecordKind::Setup, kCurrentSetup));
static_assert(PlacementsValid(RecordKind::Status, kCurrentStatus));
static_assert(PlacementsValid(RecordKind::Setup, kMovedSetup));
static_assert(PlacementsValid(RecordKind::Status, kMovedStatus));
static_assert(PlacementsValid(RecordKind::Setup, kOversizeSetup));
static_assert(PlacementsValid(RecordKind::Setup, kOldSetup));
static_assert(PlacementsValid(RecordKind::Status, kOldStatus));
// Pins the current layout's sizes so that the preset descriptions below stay true.
static_assert(kCurrentSetup.recordSize == 2013 && kCurrentStatus.recordSize == 960);
static_assert(kMovedSetup.recordSize <= kMaxRecordInOneAnswer, "a moved-layout unit answers in one datagram");
static_assert(kOldSetup.recordSize <= kMaxRecordInOneAnswer);
static_assert(kOversizeSetup.recordSize > kMaxRecordInOneAnswer, "the oversize preset must not fit");
// Reversal must really move sections. The moved preset's first section is the configurator's last
// one, and it must land at a different address.
static_assert(kMovedSetup.sections[0].address != kCurrentSetup.sections[kCurrentSetup.sections.size() - 1].address);

// Copies the fixed array into a vector so callers can vary the layout with AppendSection and
// DropSection.
template <size_t N>
RecordLayout ToLayout(RecordKind kind, const PresetTable<N>& table) {
    RecordLayout layout;
    layout.kind = kind;
    layout.tableSize = table.tableSize;
    layout.recordSize = table.recordSize;
    layout.sections.assign(table.sections.begin(), table.sections.end());
    return layout;
}

// Contents of a default record: each table entry's section cut from the image at its place.
template <size_t N>
SectionContents SliceImage(RecordKind kind, const uint8_t* image, const std::array<SectionLayout, N>& sections) {
    SectionContents contents;
    contents.kind = kind;
    for (const SectionLayout& l : sections) {
        // Sections that share another section's entry, or have no table entry, contribute nothing.
        // Their entries stay empty and BuildRecord fills them with zeros.
        if (!l.ownsEntry || l.entryOffset == 0) continue;
        const size_t k = kind == RecordKind::Setup ? SetupEntryIndex(l.entryOffset) : StatusEntryIndex(l.entryOffset);
        // Copies the full capacity, size field included, not the default size. A layout can then
        // ask for any size up to the capacity.
        contents.entries[k].assign(image + l.imageOffset, image + l.imageOffset + l.capacity);
    }
    return contents;
}

}  // namespace

// Builds a fresh list each call. The oversize preset reuses the moved status layout.
std::vector<LayoutPreset> Presets() {
    return {
        {"current", "the configurator's own layout: 2013-byte record, 23-entry table (too large for one LAN answer)",
         ToLayout(RecordKind::Setup, kCurrentSetup), ToLayout(RecordKind::Status, kCurrentStatus)},
        {"moved", "the same sections in reverse order at other addresses; m_Option reported at 100 bytes",
         ToLayout(RecordKind::Setup, kMovedSetup), ToLayout(RecordKind::Status, kMovedStatus)},
        {"old", "older firmware: 29-byte table, shorter sections, 10-byte status table",
         ToLayout(RecordKind::Setup, kOldSetup), ToLayout(RecordKind::Status, kOldStatus)},
        {"oversize", "the moved layout with the full m_Option: more than 1477 record bytes, no LAN answer can hold it",
         ToLayout(RecordKind::Setup, kOversizeSetup), ToLayout(RecordKind::Status, kMovedStatus)},
    };
}

// Moves the match out of the temporary list. `preset` is left untouched when nothing matches.
bool FindPreset(std::string_view name, LayoutPreset& preset) {
    for (LayoutPreset& candidate : Presets()) {
        if (candidate.name == name) {
            preset = std::move(candidate);
            return true;
        }
    }
    return false;
}

SectionContents DefaultSetupContents() {
    return SliceImage(RecordKind::Setup, DefaultSetupRecord().data(), kSetupSections);
}

SectionContents DefaultStatusContents() {
    return SliceImage(RecordKind::Status, DefaultStatusRecord().data(), kStatusSections);
}

// Entries are consecutive little-endian u16 words; for example, entry 3 lies 6 bytes after the
// first.
size_t TableEntryOffset(RecordKind kind, size_t entry) {
    return (kind == RecordKind::Setup ? kSetupTableFirstEntry : kStatusTableFirstEntry) + 2 * entry;
}

size_t TableSizeOffset(RecordKind kind) { return TableStart(kind); }

size_t RecordSizeOffset(RecordKind kind) { return kind == RecordKind::Setup ? kSetupSize1Offset : kStatusSize1Offset; }

// Only the configuration record's m_Option entry has a 2-byte size field. Every status section
// uses 1 byte, even at the same index.
size_t SizeFieldWidth(RecordKind kind, size_t entry) {
    const size_t optionEntry = SetupEntryIndex(Layout(SetupSection::Option).entryOffset);
    return kind == RecordKind::Setup && entry == optionEntry ? 2 : 1;
}

bool CheckLayout(const RecordLayout& layout, std::string& error) {
    const size_t tableEnd = TableStart(layout.kind) + layout.tableSize;
    // At least one entry (3 bytes: size byte plus one word). The entry count (tableSize - 1) / 2
    // may not exceed 23.
    if (layout.tableSize < 3 || (layout.tableSize - 1u) / 2u > kTableEntries) {
        error =
            "table size " + std::to_string(layout.tableSize) + " must be 3.." + std::to_string(2 * kTableEntries + 1);
        return false;
    }
    // The record must reach at least past the table, and no larger than 0xFFF (4095) bytes.
    if (layout.recordSize < tableEnd || layout.recordSize > 0xFFF) {
        error = "record size " + std::to_string(layout.recordSize) + " must hold the table and fit 12-bit addresses";
        return false;
    }
    const size_t entries = (layout.tableSize - 1) / 2;
    for (size_t i = 0; i < layout.sections.size(); ++i) {
        const SectionPlacement& s = layout.sections[i];
        const std::string which = "section of entry " + std::to_string(s.entry);
        if (s.entry >= entries) {
            error = which + " lies beyond the table's " + std::to_string(entries) + " entries";
            return false;
        }
        const size_t width = SizeFieldWidth(layout.kind, s.entry);
        // The size must be large enough to hold its own size field, and small enough for that
        // field to report it. For example, m_Option with size 1 is rejected, and a 1-byte field
        // caps at 255.
        if (s.size < width || s.size > (width == 2 ? 0xFFFFu : 0xFFu)) {
            error = which + ": size " + std::to_string(s.size) + " does not fit its size field";
            return false;
        }
        if (s.address < tableEnd || size_t{s.address} + s.size > layout.recordSize) {
            error = which + " at " + std::to_string(s.address) + " lies outside the record's sections";
            return false;
        }
        // Each pair is compared once, against the sections after it only.
        for (size_t j = i + 1; j < layout.sections.size(); ++j) {
            const SectionPlacement& t = layout.sections[j];
            if (t.entry == s.entry) {
                error = "entry " + std::to_string(s.entry) + " is placed twice";
                return false;
            }
            if (s.address < t.address + t.size && t.address < s.address + s.size) {
                error = which + " overlaps the section of entry " + std::to_string(t.entry);
                return false;
            }
        }
    }
    return true;
}

// Dropping first keeps the entry from being placed twice. From recordSize 960, a 20-byte section
// lands at 960 and the record becomes 980. tableSize is left alone, so an entry beyond the table
// still fails CheckLayout.
void AppendSection(RecordLayout& layout, uint8_t entry, uint16_t size) {
    DropSection(layout, entry);
    layout.sections.push_back({entry, layout.recordSize, size});
    layout.recordSize = static_cast<uint16_t>(layout.recordSize + size);
}

void DropSection(RecordLayout& layout, uint8_t entry) {
    // Removes every placement of the entry, so duplicates go too.
    std::erase_if(layout.sections, [entry](const SectionPlacement& s) { return s.entry == entry; });
}

std::vector<uint8_t> BuildRecord(const RecordLayout& layout, const SectionContents& contents) {
    // At least one byte past the table size byte, so that its write stays in bounds even for a
    // zero record size. Unused bytes stay zero.
    std::vector<uint8_t> record(std::max<size_t>(layout.recordSize, TableSizeOffset(layout.kind) + 1), 0);
    le::Put16(record.data() + RecordSizeOffset(layout.kind), layout.recordSize);
    record[TableSizeOffset(layout.kind)] = layout.tableSize;
    for (const SectionPlacement& s : layout.sections) {
        // A layout that failed CheckLayout still never writes outside the record.
        const size_t width = SizeFieldWidth(layout.kind, s.entry);
        if (s.entry >= kTableEntries || TableEntryOffset(layout.kind, s.entry) + 2 > record.size() ||
            size_t{s.address} + std::max<size_t>(s.size, width) > record.size())
            continue;
        le::Put16(record.data() + TableEntryOffset(layout.kind, s.entry), s.address);
        const std::vector<uint8_t>& bytes = contents.entries[s.entry];
        // Contents shorter than the section leave zeros behind them; longer contents are cut at
        // the section's size.
        const size_t n = std::min<size_t>(s.size, bytes.size());
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), record.begin() + s.address);
        // Written after the copy so the reported size replaces whatever size field the image
        // carried. Copying afterwards would undo it.
        le::PutN(record.data() + s.address, width, s.size);
    }
    return record;
}

// Address 0 can mean "absent" because a valid section always lies after the table.
uint16_t SectionAddressIn(const std::vector<uint8_t>& record, RecordKind kind, size_t entry) {
    const size_t sizeAt = TableSizeOffset(kind);
    if (entry >= kTableEntries || record.size() <= sizeAt) return 0;
    // Computed before the zero test below but only used after it. A zero size byte would otherwise
    // make the count wrap to a huge value.
    const size_t entries = (record[sizeAt] - 1u) / 2u;
    const size_t at = TableEntryOffset(kind, entry);
    if (record[sizeAt] == 0 || entry >= entries || at + 2 > record.size()) return 0;
    return le::Get16(record.data() + at);
}

}  // namespace zbrv::sim
