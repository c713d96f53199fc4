// zbrv fields: the field catalogue to look names up in, with places, widths, bit groups,
// ranges and value lists.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>

#include "cli/cli_app.h"
#include "cli/context.h"
#include "model/field_values.h"

namespace zbrv::cli {

namespace {

using nlohmann::json;

// ASCII lower-casing, so the pattern and the paths compare without regard to case.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A field part's value list: the fixed list's entries, or what a unit's list is chosen by.
json ValuesJson(const FieldPart& part) {
    // Only a fixed list is listed; a list chosen by the unit, or none, becomes JSON null, and
    // PartJson adds values_by for the former.
    if (ValueListOf(part) != ValueListKind::Fixed) return nullptr;
    json values = json::array();
    const CodeList list = ValueList(SetupImageBytes{}, part);
    for (const CodeEntry& entry : list.Table()) values.push_back({{"value", entry.code}, {"caption", entry.caption}});
    return values;
}

std::string ValuesText(const FieldPart& part) {
    // No list gives empty text, a fixed list its allowed values, and a list that depends on the
    // unit names the field it depends on.
    switch (ValueListOf(part)) {
        case ValueListKind::None:
            return {};
        case ValueListKind::Fixed:
            return "  values: " + AllowedValuesText(ValueList(SetupImageBytes{}, part).Table());
        case ValueListKind::ByUnit:
            return "  values: by the unit's " + std::string(ValueListDependency(part)) + " (zbrv get shows them)";
    }
    return {};
}

// "number 0..255", "text of at most 10 characters", "ip", "bytes".
std::string KindText(const FieldPart& part) {
    const FieldRef& f = part.field;
    // A bit group is always shown as a plain number from 0 to its maximum; other numbers are
    // prefixed by their kind's name.
    if (part.IsBitGroup()) return "number 0.." + std::to_string(part.Maximum());
    if (part.IsNumber()) return std::string(FieldKindName(f.kind)) + " 0.." + std::to_string(part.Maximum());
    if (f.kind == FieldKind::Text) return "text of at most " + std::to_string(f.textCapacity) + " characters";
    if (f.kind == FieldKind::Block) return "bytes (" + std::to_string(f.width) + " hexadecimal bytes)";
    return std::string(FieldKindName(f.kind));
}

// IP fields count as writable even without a write form.
bool Writable(const FieldRef& f) { return f.writeForm != WriteForm::None || f.kind == FieldKind::Ip; }

json PartJson(const FieldPart& part) {
    const FieldRef& f = part.field;
    json row = {{"path", part.Path()},           {"section", f.sectionName}, {"offset", f.offsetInSection},
                {"image_offset", f.imageOffset}, {"width", f.width},         {"kind", FieldKindName(f.kind)},
                {"writable", Writable(f)}};
    // min and max appear only for number parts, max_length only for text fields.
    if (part.IsNumber()) {
        row["min"] = 0;
        row["max"] = part.Maximum();
    }
    if (f.kind == FieldKind::Text) row["max_length"] = f.textCapacity;
    if (part.IsBitGroup()) {
        row["caption"] = part.bits.caption;
        if (!part.bits.group.empty()) row["group"] = part.bits.group;
        row["first_bit"] = part.bits.first;
        row["bits"] = part.bits.count;
    }
    row["values"] = ValuesJson(part);
    if (ValueListOf(part) == ValueListKind::ByUnit) row["values_by"] = ValueListDependency(part);
    // The field's note goes only on the field's own row, not on its bit groups.
    if (!f.note.empty() && !part.IsBitGroup()) row["note"] = f.note;
    return row;
}

std::string PartText(const FieldPart& part) {
    const FieldRef& f = part.field;
    std::string text = part.Path() + "  " + std::string(f.sectionName) + "+" + std::to_string(f.offsetInSection);
    if (part.IsBitGroup()) {
        // Example: first 3 and count 2 give "bits 3-4"; count 1 gives "bit 3".
        const int last = part.bits.first + part.bits.count - 1;
        text += part.bits.count == 1 ? "  bit " + std::to_string(part.bits.first)
                                     : "  bits " + std::to_string(part.bits.first) + "-" + std::to_string(last);
        text += " \"" + std::string(part.bits.caption) + "\"";
    } else {
        text += "  " + std::to_string(f.width) + (f.width == 1 ? " byte" : " bytes");
    }
    text += "  " + KindText(part);
    if (!Writable(f)) text += " (read only)";
    return text + ValuesText(part);
}

}  // namespace

int CmdFields(const Args& args) {
    if (args.Positionals().size() > 1) return Fail("fields", UsageOf("fields"), kExitUsage);
    // Without a pattern the empty string is used, which find locates in every path, so every field
    // is listed.
    const std::string pattern = args.Positionals().empty() ? std::string() : Lower(args.Positionals()[0]);

    json out = json::array();
    size_t found = 0;
    for (const SectionFields& section : FieldCatalogue()) {
        for (const FieldRef& field : ExpandFields(section.section, true)) {
            // A field is listed when its own path or one of its bit groups' matches.
            const std::vector<FieldPart> parts = FieldParts(field);
            const bool matches = std::any_of(parts.begin(), parts.end(), [&](const FieldPart& part) {
                return Lower(part.Path()).find(pattern) != std::string::npos;
            });
            if (!matches) continue;
            ++found;
            if (args.Has("--json")) {
                // parts.front() is the field itself and the rest are its bit groups, nested under
                // bit_groups in JSON; the plain output prints one line per part.
                json row = PartJson(parts.front());
                json groups = json::array();
                for (size_t i = 1; i < parts.size(); ++i) groups.push_back(PartJson(parts[i]));
                row["bit_groups"] = groups;
                out.push_back(row);
            } else {
                for (const FieldPart& part : parts) std::printf("%s\n", PartText(part).c_str());
            }
        }
    }
    // The JSON array is printed even when it is empty, before the failure for no match.
    if (args.Has("--json")) std::cout << out.dump(2) << "\n";
    if (found == 0) return Fail("fields", "no field matches " + args.Positionals()[0], kExitFailed);
    return kExitOk;
}

}  // namespace zbrv::cli
