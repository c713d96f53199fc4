// The field catalogue: every named field of the Setup image as one table of data. Pages,
// the command line and the tests find a field's place, width, bit groups and write form
// here; nothing else knows a field offset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/setup_layout.h"

namespace zbrv {

enum class FieldKind : uint8_t {
    Number,  // 1, 2 or 4 bytes, little-endian
    Flags,   // a ".b" byte of packed bit groups
    Text,    // NUL-terminated text in a fixed byte array
    Block,   // a record written as one block (the 11-byte time-zone record, a colour's 3 bytes)
    Ip,      // four octet bytes b[0..3], first octet first (each octet written alone)
    IpWord,  // 32-bit address, first octet in the most significant byte
    Group,   // a structure that only groups its members; not a field of its own
};

// How a page sends the field to the unit.
enum class WriteForm : uint8_t {
    None,           // not written field by field (header bytes, groups, the address block)
    SetParam,       // the value itself, sections with an 8-bit size
    SetParam16,     // the value itself, m_Option (16-bit size)
    SetParamBytes,  // a block of image bytes
    SetParamText,   // a text of BoundedTextSize bytes
};

// Bits first .. first+count-1 of a flag byte, counted from the least significant.
struct BitGroup {
    uint8_t first;
    uint8_t count;
    std::string_view caption;
    std::string_view group = {};  // control group where captions repeat ("KSB", "LTC", ...)

    constexpr uint32_t Mask() const { return ((1u << count) - 1u) << first; }
};

// A group of no bits stands for the whole field.
inline constexpr BitGroup kWholeField{0, 0, {}};
constexpr bool IsWholeField(const BitGroup& bits) { return bits.count == 0; }

// One row of the catalogue. A name holds at most one index "[name]"; rows with count > 1
// are arrays of `stride` bytes; rows with members are structures whose members' offsets
// count from the structure's start.
struct FieldDef {
    std::string_view name;
    uint16_t offset;
    uint16_t width;  // of one element
    FieldKind kind;
    uint8_t count = 1;
    uint16_t stride = 0;
    std::span<const BitGroup> bits = {};
    std::span<const FieldDef> members = {};
    uint8_t textLimit = 0;           // Text: the most bytes a write may take (BoundedTextSize capacity)
    bool readOnly = false;           // header bytes owned by the record scheme; pages never write them
    std::string_view unionTag = {};  // top-level rows that overlay one another (m_Option.u)
    std::string_view note = {};      // what it holds and which pages edit it
};

struct SectionFields {
    SetupSection section;
    std::span<const FieldDef> fields;
};

// The one table, in section order.
std::span<const SectionFields> FieldCatalogue();

// A field resolved to concrete indexes.
struct FieldRef {
    std::string path;     // "m_Display.disp[0].f1.b"
    std::string pattern;  // the same with index names: "m_Display.disp[m_Idx].f1.b"
    SetupSection section;
    std::string_view sectionName;
    uint8_t tableEntry;      // record offset of the section's table entry (m_Display119: 25)
    uint16_t sectionOffset;  // the section's place in the image
    uint16_t offsetInSection;
    uint16_t imageOffset;
    uint16_t width;
    FieldKind kind;
    WriteForm writeForm;
    uint8_t textCapacity;  // Text only
    std::span<const BitGroup> bits;
    std::string_view note;
};

struct IndexBinding {
    std::string_view name;
    int value;
};

// Finds a field by its path. Indexes are numbers, index names bound in `bindings`, or sums
// and differences of both ("except[3 - 1 + ofs]"); an index outside its array fails.
std::optional<FieldRef> FindField(std::string_view path, std::initializer_list<IndexBinding> bindings = {});

// Every field of a section with every index expanded, in table order. Without composites
// only the leaves (numbers, flag bytes, texts, octets); with them also blocks, IP groups and
// structures, each before its members.
std::vector<FieldRef> ExpandFields(SetupSection section, bool withComposites = false);

// The unit-side address of the field: its section's table entry plus the offset in the
// section; 0 when the unit has no such section.
uint16_t UnitAddress(const SetupImageBytes& image, const FieldRef& field);

// Whether the unit or file behind the image has the field: its section has a table entry
// and the section's own size (cut to the capacity) reaches past the field's last byte.
// Older firmware has shorter sections; the bytes beyond come from the default record.
bool FieldPresent(const SetupImageBytes& image, const FieldRef& field);

// Number and flag fields (width 1, 2 or 4).
uint32_t ReadNumber(const SetupImageBytes& image, const FieldRef& field);
// Stores the value cut to the field's width; true when it fitted unchanged.
bool WriteNumber(SetupImageBytes& image, const FieldRef& field, uint32_t value);

// The group's bits of a number field (kWholeField: the whole number).
uint32_t ReadBits(const SetupImageBytes& image, const FieldRef& field, const BitGroup& bits);
// Rewrites only the group's bits with the value cut to the group (kWholeField: the whole
// number cut to the field's width); true when it fitted.
bool WriteBits(SetupImageBytes& image, const FieldRef& field, const BitGroup& bits, uint32_t value);
const BitGroup* FindBitGroup(const FieldRef& field, std::string_view caption, std::string_view group = {});

// Bytes a text takes in a field of the given capacity: its length plus the terminator when
// that fits, else the capacity (the stored text then has no terminator).
std::size_t BoundedTextSize(std::string_view text, std::size_t capacity);
// The text up to its NUL, at most the field's text capacity.
std::string ReadText(const SetupImageBytes& image, const FieldRef& field);
// Cuts the text at a NUL and at the capacity, stores BoundedTextSize bytes and returns that
// size (the block a SetParamText write sends).
std::size_t WriteText(SetupImageBytes& image, const FieldRef& field, std::string_view text);

// "%d.%d.%d.%d" of an Ip or IpWord field.
std::string ReadIpText(const SetupImageBytes& image, const FieldRef& field);

std::span<const uint8_t> FieldBytes(const SetupImageBytes& image, const FieldRef& field);

// A number as the command line and the files take it: decimal or 0x-hexadecimal, the whole
// text, at most 32 bits.
std::optional<uint32_t> ParseFieldNumber(std::string_view text);

// The value as a dump shows it: decimal numbers, the text, a dotted address, or the bytes of
// a block or structure in hexadecimal ("01 00 2A").
std::string FieldValueText(const SetupImageBytes& image, const FieldRef& field);

// Stores a value given as text (decimal or 0x-hexadecimal number, text, dotted address, or
// hexadecimal bytes for a block) into the image. Refuses, with the reason in `error` and the
// image unchanged, a value that does not fit and a field that is not written on its own.
[[nodiscard]] bool WriteFieldValueText(SetupImageBytes& image, const FieldRef& field, std::string_view text,
                                       std::string& error);

std::string_view FieldKindName(FieldKind kind);
std::string_view WriteFormName(WriteForm form);

}  // namespace zbrv
