// The desired state of `zbrv apply`: which units (by selector) get which field values. Read
// from YAML (JSON is YAML too); every problem is named with the file's line.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/named_values.h"
#include "link/device_info.h"

namespace zbrv::cli {

// Which units an entry chooses. Every key given must hold; a key with a list holds when
// any of its values does.
struct UnitSelector {
    bool all = false;
    std::vector<int> products;
    std::vector<std::string> macs;       // 12 upper-case hex digits
    std::vector<std::string> names;      // shell patterns (*, ?, [...]) on the unit's name
    std::vector<int> groups;             // 1 to 255
    std::vector<std::string> addresses;  // HOST or HOST:PORT

    bool Matches(const DeviceInfo& unit) const;
};

struct StateEntry {
    int line = 0;
    UnitSelector match;
    // The environment variable that holds these units' password; none: the command's own.
    std::optional<std::string> passwordEnv;
    // FIELD=VALUE in the file's order, checked as far as no unit is needed.
    std::vector<Assignment> assignments;
};

struct ApplyState {
    std::vector<StateEntry> entries;
};

// Parses a state file's text. False with "FILE:LINE: reason" in `error` for bad YAML, an
// unknown key, selector or field, or a value no unit takes.
[[nodiscard]] bool ParseApplyState(std::string_view text, const std::string& fileName, ApplyState& state,
                                   std::string& error);

// The assignments of every entry that chooses `unit`, in order: a field set by several
// entries keeps its first place and takes its last value.
std::vector<Assignment> AssignmentsFor(const ApplyState& state, const DeviceInfo& unit);

}  // namespace zbrv::cli
