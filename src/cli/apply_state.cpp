// Reading the desired state of zbrv apply with yaml-cpp.
#include "cli/apply_state.h"

#include <fnmatch.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "cli/command_line.h"

namespace zbrv::cli {

namespace {

// Where a node lies, for messages: its first line (counted from 1).
int LineOf(const YAML::Node& node, int fallback) {
    // yaml-cpp counts mark lines from 0, hence the +1; a node that carries no mark gets the
    // caller's fallback, so every message still names a line.
    const YAML::Mark mark = node.Mark();
    return mark.is_null() ? fallback : mark.line + 1;
}

// Walks the parsed tree top-down: Read checks the root and each list item goes through ReadEntry,
// then ReadSelector and ReadAssignments. Every step stops at the first problem by returning Fail,
// while entries read before it stay in the state.
class StateReader {
public:
    explicit StateReader(std::string fileName) : fileName_(std::move(fileName)) {}

    bool Fail(int line, const std::string& reason) {
        error_ = fileName_ + ":" + std::to_string(line) + ": " + reason;
        return false;
    }
    const std::string& Error() const { return error_; }

    bool Read(const YAML::Node& root, ApplyState& state) {
        if (!root.IsMap()) return Fail(LineOf(root, 1), "the state is a mapping with the key units");
        YAML::Node units;
        bool hasUnits = false;
        // Only units may appear at the top: any other key fails on the spot, before units itself
        // is checked.
        for (const auto& item : root) {
            const std::string key = item.first.Scalar();
            if (key != "units") return Fail(LineOf(item.first, 1), "unknown key " + key + " (the state has units)");
            units = item.second;
            hasUnits = true;
        }
        if (!hasUnits) return Fail(LineOf(root, 1), "units is missing");
        // An empty list is accepted and gives a state with no entries.
        if (!units.IsSequence()) return Fail(LineOf(units, 1), "units is a list of entries (- match: ..., set: ...)");
        for (const YAML::Node& node : units) {
            StateEntry entry;
            // Entries keep the file's order, which AssignmentsFor uses to decide which value wins.
            if (!ReadEntry(node, entry)) return false;
            state.entries.push_back(std::move(entry));
        }
        return true;
    }

private:
    bool ReadEntry(const YAML::Node& node, StateEntry& entry) {
        // Set first so that messages about the whole entry (not a mapping, no match, no set) point
        // at its start.
        entry.line = LineOf(node, 1);
        if (!node.IsMap()) return Fail(entry.line, "an entry is a mapping with match, set and password_env");
        std::set<std::string> seen;
        YAML::Node match, set;
        // match and set are only kept during the loop and read after it, so their order does not
        // matter; seen rejects a key repeated in one mapping.
        for (const auto& item : node) {
            const std::string key = item.first.Scalar();
            const int line = LineOf(item.first, entry.line);
            if (!seen.insert(key).second) return Fail(line, key + " is given twice");
            if (key == "match") {
                match = item.second;
            } else if (key == "set") {
                set = item.second;
            } else if (key == "password_env") {
                if (!item.second.IsScalar() || item.second.Scalar().empty())
                    return Fail(line, "password_env names an environment variable");
                entry.passwordEnv = item.second.Scalar();
            } else {
                return Fail(line, "unknown key " + key + " (an entry has match, set and password_env)");
            }
        }
        if (!seen.count("match")) return Fail(entry.line, "the entry has no match");
        if (!seen.count("set")) return Fail(entry.line, "the entry has no set");
        return ReadSelector(match, entry.line, entry.match) && ReadAssignments(set, entry.line, entry.assignments);
    }

    // One value or a list of them.
    static std::vector<YAML::Node> Values(const YAML::Node& node) {
        // A lone value becomes a list of one, so product: 3 and product: [3, 4] are read alike.
        if (!node.IsSequence()) return {node};
        return {node.begin(), node.end()};
    }

    bool ReadNumber(const YAML::Node& node, int line, const std::string& key, unsigned long long lowest,
                    unsigned long long highest, std::vector<int>& out) {
        for (const YAML::Node& value : Values(node)) {
            unsigned long long number = 0;
            // Each value must be a scalar that ParseNumber takes whole and that lies in [lowest,
            // highest]: for group, 0x10 gives 16 and 0 fails.
            if (!value.IsScalar() || !ParseNumber(value.Scalar(), number) || number < lowest || number > highest)
                return Fail(LineOf(value, line),
                            key + " takes a number from " + std::to_string(lowest) + " to " + std::to_string(highest));
            out.push_back(static_cast<int>(number));
        }
        return true;
    }

    bool ReadTexts(const YAML::Node& node, int line, const std::string& key, std::vector<std::string>& out) {
        for (const YAML::Node& value : Values(node)) {
            // Empty texts fail; the message points at the value's own line, or the key's if it has
            // none.
            if (!value.IsScalar() || value.Scalar().empty()) return Fail(LineOf(value, line), key + " takes a text");
            out.push_back(value.Scalar());
        }
        return true;
    }

    bool ReadSelector(const YAML::Node& node, int entryLine, UnitSelector& selector) {
        const int line = LineOf(node, entryLine);
        // An empty mapping is refused: with no keys every test in Matches passes and the entry
        // would choose every unit.
        if (!node.IsMap() || node.size() == 0)
            return Fail(line, "match names units by product, mac, name, group or address, or all: true");
        std::set<std::string> seen;
        for (const auto& item : node) {
            const std::string key = item.first.Scalar();
            const int keyLine = LineOf(item.first, line);
            if (!seen.insert(key).second) return Fail(keyLine, key + " is given twice");
            const YAML::Node& value = item.second;
            if (key == "all") {
                bool all = false;
                // all must decode as a YAML boolean and be true, so all: false fails. Matches adds
                // no test for all; alone it leaves every list empty, which passes any unit.
                if (!value.IsScalar() || !YAML::convert<bool>::decode(value, all) || !all)
                    return Fail(keyLine, "all takes true");
                selector.all = true;
            } else if (key == "product") {
                if (!ReadNumber(value, keyLine, key, 0, 255, selector.products)) return false;
            } else if (key == "group") {
                if (!ReadNumber(value, keyLine, key, 1, 255, selector.groups)) return false;
            } else if (key == "mac") {
                std::vector<std::string> texts;
                if (!ReadTexts(value, keyLine, key, texts)) return false;
                for (std::string text : texts) {
                    // Separators are dropped and letters upper-cased before the check:
                    // 00:20:4a:10:00:10 and 0020.4a10.0010 both become 00204A100010, the text
                    // Matches compares with MacText().
                    std::erase_if(text, [](char c) { return c == ':' || c == '-' || c == '.'; });
                    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    if (text.size() != 12 || !std::all_of(text.begin(), text.end(), [](char c) {
                            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                        }))
                        return Fail(keyLine, "mac takes 12 hex digits (00204A100010 or 00:20:4A:10:00:10)");
                    selector.macs.push_back(text);
                }
            } else if (key == "name") {
                // Names are kept as written; Matches uses them as fnmatch patterns.
                if (!ReadTexts(value, keyLine, key, selector.names)) return false;
            } else if (key == "address") {
                if (!ReadTexts(value, keyLine, key, selector.addresses)) return false;
            } else {
                return Fail(keyLine, "unknown selector " + key + " (product, mac, name, group, address, all)");
            }
        }
        return true;
    }

    bool ReadAssignments(const YAML::Node& node, int entryLine, std::vector<Assignment>& assignments) {
        const int line = LineOf(node, entryLine);
        if (!node.IsMap() || node.size() == 0) return Fail(line, "set maps fields to values (FIELD: VALUE)");
        std::set<std::string> seen;
        for (const auto& item : node) {
            const std::string field = item.first.Scalar();
            const int fieldLine = LineOf(item.first, line);
            if (!seen.insert(field).second) return Fail(fieldLine, field + " is given twice");
            if (!item.second.IsScalar()) return Fail(fieldLine, field + " takes one value (a number or a caption)");
            std::string error;
            // Each pair is rebuilt as the FIELD=VALUE word and given to ParseAssignments, which
            // appends to assignments; its error is reported at the field's line.
            if (!ParseAssignments({field + "=" + item.second.Scalar()}, assignments, error))
                return Fail(fieldLine, error);
        }
        return true;
    }

    std::string fileName_;
    std::string error_;
};

template <typename T, typename Test>
bool AnyOrNone(const std::vector<T>& wanted, Test test) {
    // An empty list sets no condition; otherwise one passing value is enough. Matches joins these
    // with &&, so every given key must hold.
    return wanted.empty() || std::any_of(wanted.begin(), wanted.end(), test);
}

}  // namespace

bool UnitSelector::Matches(const DeviceInfo& unit) const {
    const std::string product = unit.Info("PRODUCT");
    const std::string address = unit.AddressText();
    const std::vector<int> unitGroups = unit.GroupList();
    return AnyOrNone(products,
                     [&](int wanted) {
                         // The product info must be all decimal digits and equal the wanted
                         // number: 12 matches product 12, while 0x0C, 12a or an empty value match
                         // nothing.
                         return !product.empty() && ReadDecimal(product) == wanted &&
                                std::all_of(product.begin(), product.end(),
                                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
                     }) &&
           AnyOrNone(macs, [&](const std::string& wanted) { return unit.MacText() == wanted; }) &&
           AnyOrNone(names,
                     [&](const std::string& wanted) {
                         // A protected unit shows strangers no name.
                         return !unit.isProtected && fnmatch(wanted.c_str(), unit.Info("SYSNAME").c_str(), 0) == 0;
                     }) &&
           AnyOrNone(groups,
                     [&](int wanted) {
                         return std::find(unitGroups.begin(), unitGroups.end(), wanted) != unitGroups.end();
                     }) &&
           AnyOrNone(addresses, [&](const std::string& wanted) {
               return !address.empty() && (address == wanted || address.substr(0, address.rfind(':')) == wanted);
           });
}

bool ParseApplyState(std::string_view text, const std::string& fileName, ApplyState& state, std::string& error) {
    YAML::Node root;
    try {
        root = YAML::Load(std::string(text));
    } catch (const YAML::Exception& e) {
        error = fileName + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg;
        return false;
    }
    StateReader reader(fileName);
    try {
        // state is appended to, not cleared, and keeps what was read before a failure.
        if (reader.Read(root, state)) return true;
        error = reader.Error();
    } catch (const YAML::Exception& e) {
        error = fileName + ":" + std::to_string(e.mark.is_null() ? 1 : e.mark.line + 1) + ": " + e.msg;
    }
    return false;
}

std::vector<Assignment> AssignmentsFor(const ApplyState& state, const DeviceInfo& unit) {
    std::vector<Assignment> merged;
    // In file order, an assignment whose Path() was already merged replaces it in place, else it
    // is appended: A {x: 1, y: 2} then B {x: 3} give [x=3, y=2].
    for (const StateEntry& entry : state.entries) {
        if (!entry.match.Matches(unit)) continue;
        for (const Assignment& a : entry.assignments) {
            auto same = std::find_if(merged.begin(), merged.end(),
                                     [&](const Assignment& b) { return b.part.Path() == a.part.Path(); });
            if (same == merged.end())
                merged.push_back(a);
            else
                *same = a;
        }
    }
    return merged;
}

}  // namespace zbrv::cli
