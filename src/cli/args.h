// Argument lists of the subcommands: flags, options with values, positionals.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zbrv::cli {

// What a subcommand accepts: flags (no value), options (one value each; repeatable ones
// collect every value).
struct ArgSpec {
    std::set<std::string> flags;
    std::set<std::string> options;
    std::set<std::string> repeatable;
};

class Args {
public:
    // False with a message in Error() for an unknown option or a missing value.
    [[nodiscard]] bool Parse(const std::vector<std::string>& words, const ArgSpec& accepted);

    bool Has(const std::string& flag) const { return flags_.count(flag) != 0; }
    std::optional<std::string> Value(const std::string& option) const;
    std::vector<std::string> Values(const std::string& option) const;
    const std::vector<std::string>& Positionals() const { return positionals_; }
    const std::string& Error() const { return error_; }

private:
    std::set<std::string> flags_;
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> positionals_;
    std::string error_;
};

// Decimal or 0x hexadecimal, the whole text; false otherwise.
[[nodiscard]] bool ParseNumber(const std::string& text, unsigned long long& value);

}  // namespace zbrv::cli
