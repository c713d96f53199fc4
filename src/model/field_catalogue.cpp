// Path lookup, index expansion and value access over the field catalogue.
#include "model/field_catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "model/record_bytes.h"

namespace zbrv {
namespace {

// A row name split at its index placeholder: "gpiTime[n].l" -> "gpiTime", "n", ".l".
struct NameParts {
    // The three parts are views into the row's own name, so they stay valid only as long as that
    // name does.
    std::string_view head, index, tail;
    bool indexed = false;
};

// Only rows with count > 1 are split, at the first '[' and the next ']'. Example: "gpiTime[n].l"
// has '[' at 7 and ']' at 9, giving head "gpiTime", index "n" and tail ".l".
NameParts SplitName(const FieldDef& d) {
    if (d.count <= 1) return {d.name, {}, {}, false};
    const std::size_t open = d.name.find('[');
    const std::size_t close = d.name.find(']', open);
    return {d.name.substr(0, open), d.name.substr(open + 1, close - open - 1), d.name.substr(close + 1), true};
}

// A linear search in which the first binding with the name wins, so a later duplicate name in the
// list is never used.
std::optional<int> LookupBinding(std::string_view name, std::initializer_list<IndexBinding> bindings) {
    for (const IndexBinding& b : bindings)
        if (b.name == name) return b.value;
    return std::nullopt;
}

// Sums and differences of numbers and bound index names: "3 - 1 + ofs".
std::optional<int> EvaluateIndex(std::string_view expr, std::initializer_list<IndexBinding> bindings) {
    // Reads terms and operators in turn, with expectTerm saying which one is due. A leading sign,
    // two terms in a row ("3 4") and two operators in a row ("3 - - 1") all fail. Example: "3 - 1
    // + ofs" with ofs bound to 2 gives 3, then 2, then 4.
    int total = 0;
    int sign = 1;
    bool expectTerm = true;
    std::size_t i = 0;
    while (i < expr.size()) {
        const char c = expr[i];
        if (c == ' ') {
            ++i;
        } else if (!expectTerm && (c == '+' || c == '-')) {
            // The sign applies only to the next term; it is replaced, not multiplied, by each
            // operator.
            sign = c == '+' ? 1 : -1;
            expectTerm = true;
            ++i;
        } else if (expectTerm && std::isdigit(static_cast<unsigned char>(c))) {
            int value = 0;
            auto [end, ec] = std::from_chars(expr.data() + i, expr.data() + expr.size(), value);
            // A digit run above 0xFFFF is refused, as are bound values outside 0..0xFFFF, which
            // keeps the int total in range for any realistic expression. The total itself may go
            // negative; the caller checks its range.
            if (ec != std::errc{} || value > 0xFFFF) return std::nullopt;
            total += sign * value;
            i = static_cast<std::size_t>(end - expr.data());
            expectTerm = false;
        } else if (expectTerm && (std::isalpha(static_cast<unsigned char>(c)) || c == '_')) {
            std::size_t end = i;
            // A name runs over letters, digits and underscores, so "ofs2" is one name, not "ofs"
            // followed by 2.
            while (end < expr.size() && (std::isalnum(static_cast<unsigned char>(expr[end])) || expr[end] == '_'))
                ++end;
            const auto bound = LookupBinding(expr.substr(i, end - i), bindings);
            // An unbound name makes the whole index fail rather than count as 0.
            if (!bound || *bound < 0 || *bound > 0xFFFF) return std::nullopt;
            total += sign * *bound;
            i = end;
            expectTerm = false;
        } else {
            return std::nullopt;
        }
    }
    // An empty or all-blank expression, or one ending on an operator, fails.
    if (expectTerm) return std::nullopt;
    return total;
}

// Where a walk through the rows has got to.
struct Walk {
    // path gets concrete indexes and pattern keeps the row names with their placeholders. offset
    // sums the offsets of every enclosing structure and array element down to the current row.
    std::string path;
    std::string pattern;
    uint32_t offset = 0;  // in the section
};

// Appends this row to both strings and adds its start to the offset. For an array row the element
// starts at offset + index * stride; for example, offset 4, stride 3 and index 2 add 10. The '.'
// between levels is added by the callers.
void Enter(Walk& w, const FieldDef& d, const NameParts& parts, int index) {
    if (parts.indexed) {
        w.path.append(parts.head).append("[").append(std::to_string(index)).append("]").append(parts.tail);
        w.offset += d.offset + static_cast<uint32_t>(index) * d.stride;
    } else {
        w.path.append(d.name);
        w.offset += d.offset;
    }
    w.pattern.append(d.name);
}

// Tries the rows in table order and returns the first row whose name matches the front of rest and
// whose remainder resolves, descending into members after a '.'. walk is changed only on success.
const FieldDef* Match(std::span<const FieldDef> defs, std::string_view rest,
                      std::initializer_list<IndexBinding> bindings, Walk& walk) {
    for (const FieldDef& d : defs) {
        const NameParts parts = SplitName(d);
        std::string_view r = rest;
        int index = 0;
        if (!parts.indexed) {
            // A plain prefix test: row "ab" against "abc" leaves "c", which fails the '.' check
            // below, so shorter names cannot capture longer ones.
            if (!r.starts_with(d.name)) continue;
            r.remove_prefix(d.name.size());
        } else {
            // The head must be followed directly by '['. Text inside the brackets may differ from
            // the row's placeholder, since it is evaluated, not compared.
            if (!r.starts_with(parts.head) || r.size() <= parts.head.size() || r[parts.head.size()] != '[') continue;
            r.remove_prefix(parts.head.size() + 1);
            const std::size_t close = r.find(']');
            if (close == std::string_view::npos) continue;
            const auto value = EvaluateIndex(r.substr(0, close), bindings);
            // An index outside 0..count-1 skips this row, and later rows are still tried.
            if (!value || *value < 0 || *value >= d.count) continue;
            index = *value;
            r.remove_prefix(close + 1);
            if (!r.starts_with(parts.tail)) continue;
            r.remove_prefix(parts.tail.size());
        }
        // Works on a copy so that a failed descent leaves the caller's walk as it was.
        Walk trial = walk;
        Enter(trial, d, parts, index);
        if (r.empty()) {
            walk = std::move(trial);
            return &d;
        }
        // Leftover text must continue with '.' into a structure; anything else means this row is
        // not the match.
        if (r.front() != '.' || d.members.empty()) continue;
        trial.path += '.';
        trial.pattern += '.';
        if (const FieldDef* leaf = Match(d.members, r.substr(1), bindings, trial)) {
            walk = std::move(trial);
            return leaf;
        }
    }
    return nullptr;
}

// Read-only rows, groups and both address kinds get None. Numbers and flags choose the 16-bit form
// when their section's size field is a word.
WriteForm FormOf(const FieldDef& d, SetupSection section) {
    if (d.readOnly) return WriteForm::None;
    switch (d.kind) {
        case FieldKind::Group:
        case FieldKind::Ip:
        case FieldKind::IpWord:
            return WriteForm::None;
        case FieldKind::Text:
            return WriteForm::SetParamText;
        case FieldKind::Block:
            return WriteForm::SetParamBytes;
        case FieldKind::Number:
        case FieldKind::Flags:
            break;
    }
    return Layout(section).sizeField == SizeField::Word ? WriteForm::SetParam16 : WriteForm::SetParam;
}

// The image offset is the section's place plus the walked offset, both narrowed to 16 bits.
// Example: a section at 0x200 and a walked offset of 0x14 give 0x214.
FieldRef MakeRef(SetupSection section, Walk walk, const FieldDef& d) {
    const SectionLayout& l = Layout(section);
    FieldRef ref{
        .path = std::move(walk.path),
        .pattern = std::move(walk.pattern),
        .section = section,
        .sectionName = l.name,
        .tableEntry = l.entryOffset,
        .sectionOffset = l.imageOffset,
        .offsetInSection = static_cast<uint16_t>(walk.offset),
        .imageOffset = static_cast<uint16_t>(l.imageOffset + walk.offset),
        .width = d.width,
        .kind = d.kind,
        .writeForm = FormOf(d, section),
        .textCapacity = d.textLimit,
        .bits = d.bits,
        .note = d.note,
    };
    return ref;
}

// Returns the first catalogue entry for the section, or null when the catalogue lists none.
const SectionFields* FindSectionFields(SetupSection section) {
    for (const SectionFields& s : FieldCatalogue())
        if (s.section == section) return &s;
    return nullptr;
}

// Depth first: each element of an array row in index order, a structure's own entry (when
// composites are wanted) before its members.
void Expand(SetupSection section, std::span<const FieldDef> defs, const Walk& base, bool withComposites,
            std::vector<FieldRef>& out) {
    for (const FieldDef& d : defs) {
        const NameParts parts = SplitName(d);
        // indexed is true exactly when count > 1, so plain rows run once.
        const int count = parts.indexed ? d.count : 1;
        for (int i = 0; i < count; ++i) {
            Walk w = base;
            Enter(w, d, parts, i);
            const bool composite = !d.members.empty();
            if (!composite || withComposites) out.push_back(MakeRef(section, w, d));
            if (composite) {
                w.path += '.';
                w.pattern += '.';
                Expand(section, d.members, w, withComposites, out);
            }
        }
    }
}

// The sum is taken in size_t, so a field near the end of the 16-bit range cannot wrap round and
// pass.
bool InImage(const FieldRef& f) { return f.imageOffset + std::size_t{f.width} <= kSetupImageSize; }

}  // namespace

// The text before the first '.' must name a section and the rest is matched against its rows.
// Example: "m_Display.disp[0].f1.b" gives section "m_Display" and rest "disp[0].f1.b".
std::optional<FieldRef> FindField(std::string_view path, std::initializer_list<IndexBinding> bindings) {
    const std::size_t dot = path.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto section = FindSetupSection(path.substr(0, dot));
    if (!section) return std::nullopt;
    const SectionFields* fields = FindSectionFields(*section);
    if (!fields) return std::nullopt;
    Walk walk;
    // Here both strings begin with the section prefix as the caller wrote it, dot included.
    walk.path.append(path.substr(0, dot + 1));
    walk.pattern = walk.path;
    const FieldDef* d = Match(fields->fields, path.substr(dot + 1), bindings, walk);
    if (!d) return std::nullopt;
    return MakeRef(*section, std::move(walk), *d);
}

std::vector<FieldRef> ExpandFields(SetupSection section, bool withComposites) {
    std::vector<FieldRef> out;
    if (const SectionFields* fields = FindSectionFields(section)) {
        Walk base;
        // Here the prefix comes from the layout's name, not from caller text.
        base.path = std::string(Layout(section).name) + ".";
        base.pattern = base.path;
        Expand(section, fields->fields, base, withComposites, out);
    }
    return out;
}

uint16_t UnitAddress(const SetupImageBytes& image, const FieldRef& field) {
    const uint16_t sectionAddress = SetupEntryValue(image, field.tableEntry);
    // A table entry of 0 means the unit has no such section. Otherwise the offset is added in
    // 16-bit arithmetic.
    return sectionAddress == 0 ? 0 : static_cast<uint16_t>(sectionAddress + field.offsetInSection);
}

bool FieldPresent(const SetupImageBytes& image, const FieldRef& field) {
    if (SetupEntryValue(image, field.tableEntry) == 0) return false;
    // A section claiming more than its layout's capacity still counts only up to that capacity.
    const std::size_t size = std::min<std::size_t>(SectionSize(image, field.section), Layout(field.section).capacity);
    return std::size_t{field.offsetInSection} + field.width <= size;
}

uint32_t ReadNumber(const SetupImageBytes& image, const FieldRef& field) {
    // Fields outside the image read as 0 rather than failing.
    if (!InImage(field)) return 0;
    return le::GetN(image.data() + field.imageOffset, field.width);
}

bool WriteNumber(SetupImageBytes& image, const FieldRef& field, uint32_t value) {
    if (!InImage(field) || (field.width != 1 && field.width != 2 && field.width != 4)) return false;
    // Width 4 is spelled out because 1u << 32 is undefined; width 2 gives 0xFFFF.
    const uint32_t max = field.width == 4 ? 0xFFFFFFFFu : (1u << (8 * field.width)) - 1u;
    le::PutN(image.data() + field.imageOffset, field.width, value & max);
    // The masked value is stored even when it does not fit, so false reports truncation after the
    // write. Example: width 1 and value 300 store 44 and return false.
    return value <= max;
}

namespace {

uint32_t GroupMask(const FieldRef& field, const BitGroup& bits) {
    // Clipping the group's mask to the field's width keeps bits beyond the field from ever being
    // touched.
    const uint32_t whole = field.width >= 4 ? 0xFFFFFFFFu : (1u << (8 * field.width)) - 1u;
    return IsWholeField(bits) ? whole : bits.Mask() & whole;
}

}  // namespace

uint32_t ReadBits(const SetupImageBytes& image, const FieldRef& field, const BitGroup& bits) {
    // Example: first 2 and count 3 give mask 0x1C; a byte 0xB5 gives 0x14, which shifts down to 5.
    return (ReadNumber(image, field) & GroupMask(field, bits)) >> bits.first;
}

bool WriteBits(SetupImageBytes& image, const FieldRef& field, const BitGroup& bits, uint32_t value) {
    const uint32_t mask = GroupMask(field, bits);
    const uint32_t merged =
        (ReadNumber(image, field) & ~mask) | (static_cast<uint32_t>(uint64_t{value} << bits.first) & mask);
    // Success needs the write to fit and the group to read back equal. A value wider than the
    // group is cut by the mask, so for a 3-bit group a value of 9 stores 1 and returns false.
    return WriteNumber(image, field, merged) && ReadBits(image, field, bits) == value;
}

const BitGroup* FindBitGroup(const FieldRef& field, std::string_view caption, std::string_view group) {
    // Captions can repeat between control groups, so both caption and group must match. The
    // default empty group matches only bit groups that have no group.
    for (const BitGroup& b : field.bits)
        if (b.caption == caption && b.group == group) return &b;
    return nullptr;
}

// Example: "abc" takes 4 bytes with capacity 8, but only 3 with capacity 3, leaving it
// unterminated.
std::size_t BoundedTextSize(std::string_view text, std::size_t capacity) { return std::min(text.size() + 1, capacity); }

std::string ReadText(const SetupImageBytes& image, const FieldRef& field) {
    if (!InImage(field)) return {};
    const char* at = reinterpret_cast<const char*>(image.data() + field.imageOffset);
    // A text with no NUL within the limit is taken whole up to the limit.
    const std::size_t limit = std::min<std::size_t>(field.textCapacity, field.width);
    return std::string(at, std::find(at, at + limit, '\0'));
}

std::size_t WriteText(SetupImageBytes& image, const FieldRef& field, std::string_view text) {
    if (!InImage(field) || field.kind != FieldKind::Text) return 0;
    const std::size_t capacity = std::min<std::size_t>(field.textCapacity, field.width);
    // find returns npos when there is no NUL, so the text is then cut only at the capacity.
    text = text.substr(0, std::min(text.find('\0'), capacity));
    const std::size_t size = BoundedTextSize(text, capacity);
    uint8_t* at = image.data() + field.imageOffset;
    std::copy(text.begin(), text.end(), at);
    // The terminator is written only when there is room. Bytes after it keep their old contents.
    if (size > text.size()) at[text.size()] = 0;
    return size;
}

std::string ReadIpText(const SetupImageBytes& image, const FieldRef& field) {
    // Only four-byte fields of the two address kinds give text; anything else gives an empty
    // string.
    if (!InImage(field) || field.width != 4) return {};
    const uint8_t* p = image.data() + field.imageOffset;
    uint8_t octets[4] = {p[0], p[1], p[2], p[3]};
    // IpWord holds the first octet in its most significant byte, so the little-endian bytes are
    // reversed; Ip bytes are already first octet first.
    if (field.kind == FieldKind::IpWord)
        std::reverse(std::begin(octets), std::end(octets));
    else if (field.kind != FieldKind::Ip)
        return {};
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) + "." +
           std::to_string(octets[3]);
}

std::span<const uint8_t> FieldBytes(const SetupImageBytes& image, const FieldRef& field) {
    if (!InImage(field)) return {};
    return std::span<const uint8_t>(image.data() + field.imageOffset, field.width);
}

namespace {

// Gives two uppercase digits per byte with single blanks between; an empty span gives an empty
// string.
std::string HexBytes(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::optional<uint32_t> ParseNumber(std::string_view text) {
    int base = 10;
    // "0x" alone leaves empty text and fails. A sign is refused, since from_chars takes none for
    // unsigned types. Values above 32 bits fail as out of range.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "a.b.c.d" with four decimal octets.
std::optional<std::array<uint8_t, 4>> ParseDotted(std::string_view text) {
    std::array<uint8_t, 4> octets{};
    for (std::size_t i = 0; i < 4; ++i) {
        // The first three parts end at a dot and the last takes the rest, so "1.2.3.4.5" fails
        // because "4.5" does not parse fully.
        const std::size_t dot = i < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const std::string_view part = text.substr(0, dot);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // Each part has 1 to 3 digits and is at most 255; "010" is taken as 10.
        if (part.empty() || part.size() > 3 || ec != std::errc{} || end != part.data() + part.size() || value > 255)
            return std::nullopt;
        octets[i] = static_cast<uint8_t>(value);
        text.remove_prefix(i < 3 ? dot + 1 : dot);
    }
    return octets;
}

// Pairs of hexadecimal digits, blanks between pairs allowed.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
    std::vector<uint8_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Blanks may come between pairs but not inside one, so "0 1" fails. An empty or all-blank
        // text gives an empty byte list.
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        uint8_t value = 0;
        if (i + 2 > text.size()) return std::nullopt;
        auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (ec != std::errc{} || end != text.data() + i + 2) return std::nullopt;
        out.push_back(value);
        i += 2;
    }
    return out;
}

}  // namespace

std::optional<uint32_t> ParseFieldNumber(std::string_view text) { return ParseNumber(text); }

// Blocks and structures show every byte of their width.
std::string FieldValueText(const SetupImageBytes& image, const FieldRef& field) {
    switch (field.kind) {
        case FieldKind::Number:
        case FieldKind::Flags:
            return std::to_string(ReadNumber(image, field));
        case FieldKind::Text:
            return ReadText(image, field);
        case FieldKind::Ip:
        case FieldKind::IpWord:
            return ReadIpText(image, field);
        case FieldKind::Block:
        case FieldKind::Group:
            return HexBytes(FieldBytes(image, field));
    }
    return {};
}

bool WriteFieldValueText(SetupImageBytes& image, const FieldRef& field, std::string_view text, std::string& error) {
    if (!InImage(field)) {
        error = field.path + " lies outside the Setup image";
        return false;
    }
    // Ip fields have write form None yet are still stored here, one byte per octet.
    if (field.writeForm == WriteForm::None && field.kind != FieldKind::Ip) {
        error = field.path + " is not written on its own";
        return false;
    }
    switch (field.kind) {
        case FieldKind::Number:
        case FieldKind::Flags: {
            const auto value = ParseNumber(text);
            // The shift is done in 64 bits, so width 4 gives 0xFFFFFFFF. Out-of-range text is
            // refused before any byte is written.
            const uint64_t max = (uint64_t{1} << (8 * field.width)) - 1;
            if (!value || *value > max) {
                error = "\"" + std::string(text) + "\" is no number from 0 to " + std::to_string(max) + " for " +
                        field.path;
                return false;
            }
            return WriteNumber(image, field, *value);
        }
        case FieldKind::Text:
            // A text as long as textCapacity is accepted and then stored without a terminator.
            if (text.find('\0') != std::string_view::npos || text.size() > field.textCapacity) {
                error = field.path + " holds at most " + std::to_string(field.textCapacity) + " characters";
                return false;
            }
            (void)WriteText(image, field, text);
            return true;
        case FieldKind::Ip: {
            const auto octets = ParseDotted(text);
            if (!octets) {
                error = "\"" + std::string(text) + "\" is no address a.b.c.d for " + field.path;
                return false;
            }
            // Octets go in text order, the same first-octet-first order ReadIpText uses for Ip.
            std::copy(octets->begin(), octets->end(), image.begin() + field.imageOffset);
            return true;
        }
        case FieldKind::Block: {
            const auto bytes = ParseHexBytes(text);
            // The number of bytes must equal the width exactly; fewer or more are refused.
            if (!bytes || bytes->size() != field.width) {
                error = field.path + " takes " + std::to_string(field.width) + " hexadecimal bytes";
                return false;
            }
            std::copy(bytes->begin(), bytes->end(), image.begin() + field.imageOffset);
            return true;
        }
        case FieldKind::IpWord:
        // IpWord and Group fall through to the same refusal as fields without a write form.
        case FieldKind::Group:
            break;
    }
    error = field.path + " is not written on its own";
    return false;
}

std::string_view FieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Number:
            return "number";
        case FieldKind::Flags:
            return "flags";
        case FieldKind::Text:
            return "text";
        case FieldKind::Block:
            return "bytes";
        case FieldKind::Ip:
            return "ip";
        // IpWord shares the name "ip" with Ip, so the name alone does not tell the byte order.
        case FieldKind::IpWord:
            return "ip";
        case FieldKind::Group:
            return "group";
    }
    return "";
}

std::string_view WriteFormName(WriteForm form) {
    switch (form) {
        case WriteForm::None:
            return "none";
        case WriteForm::SetParam:
            return "SetParam";
        case WriteForm::SetParam16:
            return "SetParam16";
        case WriteForm::SetParamBytes:
            return "SetParamBytes";
        case WriteForm::SetParamText:
            return "SetParamText";
    }
    return "";
}

}  // namespace zbrv
