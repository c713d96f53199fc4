// The zbrv command line, defined once: the global options, every command with its options,
// their checks and help texts. Parsing, help, usage, --version, the manual page's command
// reference and the shell completions all come from this one definition.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zbrv::cli {

// The options and positional words one command was given, once parsed and checked.
class Args {
public:
    Args() = default;
    // The command's parsed options and words, then `afterMark`: the words after "--".
    Args(const CLI::App* command, const std::vector<std::string>& afterMark);

    // A flag or an option was given (false for one the command does not take).
    bool Has(const std::string& option) const;
    // The option's value (the last one of a repeatable option); none when not given.
    std::optional<std::string> Value(const std::string& option) const;
    // Every value of a repeatable option, in order.
    std::vector<std::string> Values(const std::string& option) const;
    // The words that are no option (every word after "--" among them).
    const std::vector<std::string>& Positionals() const { return positionals_; }

private:
    const CLI::App* command_ = nullptr;
    std::vector<std::string> positionals_;
};

// The global options, given before the command.
struct GlobalOptions {
    std::string settingsFile;
    std::string simUsb;
    std::string traceFile;
};

// One command of the definition.
struct CommandDefinition {
    const char* name;
    const char* usage;  // its synopsis, after "usage: "
    const char* help;   // what it does
    // Whether it reads the settings store; building a file does not, and it does not wait
    // for the store to be opened.
    bool usesSettings;
    // Adds the command's options and the notes below its options.
    void (*define)(CLI::App& command);
};
const std::vector<CommandDefinition>& Commands();

// The whole command line of zbrv.
class CommandLine {
public:
    CommandLine();
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Parses a command line (without the program name). On help, --version or a usage
    // error it prints what is due and returns the exit status; none when a command is to
    // run.
    std::optional<int> Parse(const std::vector<std::string>& args);

    const CommandDefinition& Command() const { return *command_; }
    Args CommandArgs() const { return Args(chosen_, afterMark_); }
    const GlobalOptions& Globals() const { return globals_; }
    const CLI::App& App() const { return *app_; }

private:
    std::unique_ptr<CLI::App> app_;
    GlobalOptions globals_;
    const CommandDefinition* command_ = nullptr;
    const CLI::App* chosen_ = nullptr;
    std::vector<std::string> afterMark_;
};

// "usage: zbrv get UNIT|FILE FIELD... [--json]", as the command's help begins: the usage
// error of a command given the wrong number of words.
std::string UsageOf(const std::string& command);

// Decimal or 0x hexadecimal, the whole text; false otherwise.
[[nodiscard]] bool ParseNumber(const std::string& text, unsigned long long& value);

}  // namespace zbrv::cli
