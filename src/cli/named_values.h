// Field values as the command line shows and takes them: numbers with the caption of their
// value list beside them, bit groups by name, and assignments checked all together before
// any of them is written.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "model/device.h"
#include "model/field_values.h"

namespace zbrv {
class ConfigFileTarget;
}

namespace zbrv::cli {

// A number of a part with a value list: {"value": 3, "caption": "Serial: KSB Slave"}
// (caption null when the list lacks the code); other numbers as JSON numbers; texts,
// addresses and bytes as strings.
nlohmann::json PartValueJson(const SetupImageBytes& image, const FieldPart& part);

// One FIELD=VALUE of `set`.
struct Assignment {
    FieldPart part;
    std::string text;     // as typed
    uint32_t number = 0;  // number parts, once checked against the image
};

// Splits and looks up every FIELD=VALUE, and checks what needs no unit: the field exists
// and is written on its own, a number fits, a text fits, a fixed value list has the value.
// False with the first problem in `error`.
[[nodiscard]] bool ParseAssignments(const std::vector<std::string>& words, std::vector<Assignment>& assignments,
                                    std::string& error);
// Checks every assignment against the unit's (or file's) image in order, as if the earlier
// ones were written already, so that a time source set first picks the lists of the fields
// after it. Resolves captions to numbers. Writes nothing.
[[nodiscard]] bool CheckAssignments(const SetupImageBytes& image, std::vector<Assignment>& assignments,
                                    std::string& error);
// Writes one checked assignment through the field write path: a bit group changes only its
// bits. False when the unit refused (the message was shown).
[[nodiscard]] bool WriteAssignment(Device& device, const Assignment& assignment);
[[nodiscard]] bool WriteAssignment(ConfigFileTarget& file, const Assignment& assignment);

}  // namespace zbrv::cli
