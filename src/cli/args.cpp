// Subcommand argument parsing.
#include "cli/args.h"

#include <cerrno>
#include <cstdlib>

namespace zbrv::cli {

bool Args::Parse(const std::vector<std::string>& words, const ArgSpec& accepted) {
    bool onlyPositionals = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Anything not starting with two dashes (a single-dash word such as -y, or a lone -) is a
        // positional, and so is every word after --.
        if (onlyPositionals || word.size() < 2 || word[0] != '-' || word[1] != '-') {
            positionals_.push_back(word);
            continue;
        }
        if (word == "--") {
            onlyPositionals = true;
            continue;
        }
        std::string name = word;
        std::optional<std::string> inlineValue;
        // --name=value splits at the first =, so --x= gives an empty value and --x=a=b gives a=b.
        const auto equals = word.find('=');
        if (equals != std::string::npos) {
            name = word.substr(0, equals);
            inlineValue = word.substr(equals + 1);
        }
        if (accepted.flags.count(name)) {
            if (inlineValue) {
                error_ = "option " + name + " takes no value";
                return false;
            }
            flags_.insert(name);
        } else if (accepted.options.count(name) || accepted.repeatable.count(name)) {
            std::string value;
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < words.size()) {
                // The next word is taken as the value even if it starts with dashes: --out --yes
                // gives out=--yes.
                value = words[++i];
            } else {
                error_ = "option " + name + " needs a value";
                return false;
            }
            auto& slot = values_[name];
            if (!accepted.repeatable.count(name) && !slot.empty()) {
                error_ = "option " + name + " given twice";
                return false;
            }
            slot.push_back(value);
        } else {
            error_ = "unknown option " + name;
            return false;
        }
    }
    return true;
}

// Returns the last value, so a repeated option reports its latest one.
std::optional<std::string> Args::Value(const std::string& option) const {
    auto it = values_.find(option);
    if (it == values_.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

std::vector<std::string> Args::Values(const std::string& option) const {
    auto it = values_.find(option);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
}

bool ParseNumber(const std::string& text, unsigned long long& value) {
    // Signs and a leading space are refused because strtoull would skip spaces and accept a sign
    // itself.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    // 0x counts only with a digit after it; 0x alone is read as decimal and fails at the x.
    // Decimal keeps leading zeros: 010 is 10.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    if (*begin == '\0') return false;
    char* end = nullptr;
    // errno is cleared so that an overflow (ERANGE) is caught; end must reach the terminator, so
    // 12a fails.
    errno = 0;
    value = std::strtoull(begin, &end, hex ? 16 : 10);
    return errno == 0 && end && *end == '\0';
}

}  // namespace zbrv::cli
