// Named values of get, set and dump.
#include "cli/named_values.h"

#include "model/config_file_target.h"
#include "model/field_write.h"

namespace zbrv::cli {

using nlohmann::json;

json PartValueJson(const SetupImageBytes& image, const FieldPart& part) {
    if (!part.IsNumber()) return FieldValueText(image, part.field);
    const uint32_t value = ReadPart(image, part);
    if (ValueListOf(part) == ValueListKind::None) return value;
    const CodeList list = ValueList(image, part);
    const auto caption = CodeCaption(list.Table(), value);
    return {{"value", value}, {"caption", caption ? json(*caption) : json(nullptr)}};
}

bool ParseAssignments(const std::vector<std::string>& words, std::vector<Assignment>& assignments, std::string& error) {
    SetupImageBytes scratch{};
    for (const std::string& word : words) {
        const auto equals = word.find('=');
        if (equals == std::string::npos) {
            error = "\"" + word + "\" is not FIELD=VALUE";
            return false;
        }
        const std::string path = word.substr(0, equals);
        const auto part = FindFieldPart(path);
        if (!part) {
            error = "unknown field " + path + " (zbrv fields PATTERN lists the names)";
            return false;
        }
        Assignment a{*part, word.substr(equals + 1)};
        if (!part->IsNumber() || (!part->IsBitGroup() && ValueListOf(*part) == ValueListKind::None)) {
            // Texts, addresses, blocks and plain numbers: the catalogue's own check.
            if (!WriteFieldValueText(scratch, part->field, a.text, error)) return false;
        } else if (part->field.writeForm == WriteForm::None) {
            error = part->field.path + " is not written on its own";
            return false;
        } else if (ValueListOf(*part) != ValueListKind::ByUnit &&
                   !ParsePartValue(scratch, *part, a.text, a.number, error)) {
            return false;
        }
        assignments.push_back(std::move(a));
    }
    return true;
}

bool CheckAssignments(const SetupImageBytes& image, std::vector<Assignment>& assignments, std::string& error) {
    SetupImageBytes scratch = image;
    for (Assignment& a : assignments) {
        if (!a.part.IsNumber()) {
            if (!WriteFieldValueText(scratch, a.part.field, a.text, error)) return false;
            continue;
        }
        if (!ParsePartValue(scratch, a.part, a.text, a.number, error)) return false;
        (void)WriteBits(scratch, a.part.field, a.part.bits, a.number);
    }
    return true;
}

bool WriteAssignment(Device& device, const Assignment& a) {
    if (a.part.IsNumber()) {
        const WriteOutcome outcome = WriteFieldBits(device, a.part.field, a.part.bits, a.number);
        // What the operator sets reaches the unit even when the image holds it already: the
        // image may hold a value the unit does not have (a field beyond its section), and
        // only the unit can say so.
        if (outcome == WriteOutcome::Unchanged) return SendStoredField(device, a.part.field);
        return outcome == WriteOutcome::Written;
    }
    std::string error;
    if (!WriteFieldValueText(device.Setup(), a.part.field, a.text, error)) {
        device.SetError(error);
        return false;
    }
    // A refusal shows "Can't set parameter ..." through the message hooks.
    return SendStoredField(device, a.part.field);
}

bool WriteAssignment(ConfigFileTarget& file, const Assignment& a) {
    if (a.part.IsNumber()) return file.SetFieldBits(a.part.field, a.part.bits, a.number);
    return file.SetField(a.part.field, a.text);
}

}  // namespace zbrv::cli
