// Setup entries resolved through the field catalogue.
#include "sim/unit_setup.h"

#include <algorithm>
#include <charconv>

#include "model/field_catalogue.h"
#include "sim/layouts.h"

namespace zbrv::sim {

namespace {

constexpr std::string_view kSizeSuffix = ".size";

// "m_Option.size": the size field of a section, which the unit's layout decides.
bool ResolveSectionSize(SetupSection section, std::string_view value, SetupWrite& write, std::string& error) {
    // The table entry comes from the offset the section's layout gives its entry, and that entry's
    // size field width sets the bound: a two-byte field accepts 0 to 65535, a one-byte field 0 to
    // 255.
    write.entry = static_cast<uint8_t>(SetupEntryIndex(Layout(section).entryOffset));
    const uint32_t max = SizeFieldWidth(RecordKind::Setup, write.entry) == 2 ? 0xFFFF : 0xFF;
    // A "0x" or "0X" prefix selects base 16 for the remaining digits, so "0x14" gives 20, while
    // "0x" alone, "20abc" or a value above the bound is refused.
    const bool hex = value.starts_with("0x") || value.starts_with("0X");
    const std::string_view digits = hex ? value.substr(2) : value;
    uint32_t size = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size, hex ? 16 : 10);
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || size > max) {
        error = "the size must be a number from 0 to " + std::to_string(max);
        return false;
    }
    write.sectionSize = static_cast<uint16_t>(size);
    return true;
}

bool Resolve(std::string_view path, std::string_view value, SetupWrite& write, std::string& error) {
    write.path = std::string(path);
    // A ".size" path counts as a section size only when the part before it names a section whose
    // layout owns its table entry; any other ".size" path falls through to the catalogue as an
    // ordinary field path.
    if (path.ends_with(kSizeSuffix)) {
        const auto section = FindSetupSection(path.substr(0, path.size() - kSizeSuffix.size()));
        if (section && Layout(*section).ownsEntry) return ResolveSectionSize(*section, value, write, error);
    }
    std::optional<FieldRef> field = FindField(path);
    if (!field) {
        error = "no such field (indexes must be numbers inside the array)";
        return false;
    }
    if (field->kind == FieldKind::Group) {
        error = "a structure: set its members one by one";
        return false;
    }
    if (field->path == "m_Head.version") {
        error = "the unit's firmware version: set \"firmware\" instead";
        return false;
    }
    // Header bytes that pages never write (the option kind, the function masks) are what a
    // unit leaves the factory with, and so are set here like any other field.
    if (field->writeForm == WriteForm::None && (field->kind == FieldKind::Number || field->kind == FieldKind::Flags))
        field->writeForm = WriteForm::SetParam;
    // The value is rendered into a zeroed scratch setup image, and only the bytes the field
    // occupies there are kept, together with the field's table entry and its offset inside the
    // section, so the write can be placed into whatever layout the unit ends up with.
    SetupImageBytes image{};
    if (!WriteFieldValueText(image, *field, value, error)) return false;
    const std::span<const uint8_t> bytes = FieldBytes(image, *field);
    write.entry = static_cast<uint8_t>(SetupEntryIndex(field->tableEntry));
    write.offset = field->offsetInSection;
    write.bytes.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace

bool ResolveSetupWrite(std::string_view path, std::string_view value, SetupWrite& write, std::string& error) {
    // Resolution goes into a local, so the caller's `write` stays untouched on failure, and the
    // reason is prefixed with the path.
    SetupWrite resolved;
    std::string why;
    if (!Resolve(path, value, resolved, why)) {
        error = "setup \"" + std::string(path) + "\": " + why;
        return false;
    }
    write = std::move(resolved);
    return true;
}

void OfferEveryFunction(UnitSpec& unit) {
    // A mask is added at the front only when no existing entry that is not a section size already
    // targets the same table entry and offset; a mask that fails to resolve is skipped without an
    // error.
    for (std::string_view mask : {"m_Head.mask[1].l", "m_Head.mask[2].l"}) {
        SetupWrite write;
        std::string unused;
        if (!ResolveSetupWrite(mask, "0xFFFFFFFF", write, unused)) continue;
        const bool set = std::any_of(unit.setup.begin(), unit.setup.end(), [&](const SetupWrite& given) {
            return !given.sectionSize && given.entry == write.entry && given.offset == write.offset;
        });
        if (!set) unit.setup.insert(unit.setup.begin(), write);
    }
}

}  // namespace zbrv::sim
