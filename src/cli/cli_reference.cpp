// zbrv-cli-reference: what the packaging makes of zbrv's command-line definition at build
// time, written to standard output or FILE. `zbrv-cli-reference words [FILE]` lists the commands and options for the
// shell completions (packaging/completion/make-completions.sh), one a line:
//   command NAME
//   global OPTION [VALUE]
//   option COMMAND OPTION [VALUE]
// VALUE names what an option takes; a flag has none. `zbrv-cli-reference man [FILE]` writes the
// manual page's section on each command's options, for help2man (--include).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/command_line.h"

namespace {

using zbrv::cli::CommandLine;

// Every long name of the option, "--help" for "-h,--help".
std::vector<std::string> LongNames(const CLI::Option* option) {
    std::vector<std::string> names;
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    return names;
}

std::vector<const CLI::Option*> NamedOptions(const CLI::App& app) {
    return app.get_options([](const CLI::Option* option) { return option->nonpositional(); });
}

void PrintWords(const CommandLine& line) {
    const CLI::App& app = line.App();
    for (const auto& command : zbrv::cli::Commands()) std::printf("command %s\n", command.name);
    for (const CLI::Option* option : NamedOptions(app))
        for (const std::string& name : LongNames(option))
            std::printf("global %s %s\n", name.c_str(), option->get_type_name().c_str());
    for (const auto& command : zbrv::cli::Commands())
        for (const CLI::Option* option : NamedOptions(*app.get_subcommand(command.name)))
            for (const std::string& name : LongNames(option))
                std::printf("option %s %s %s\n", command.name, name.c_str(), option->get_type_name().c_str());
}

// Text as roff reads it: backslashes and dashes escaped, no line starting with a control
// character.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

void PrintManSection(const CommandLine& line) {
    std::printf(
        "[COMMAND OPTIONS]\n"
        "The options each command takes after its name. Every command but sim takes\n"
        ".BR \\-h \", \" \\-\\-help ;\n"
        ".B \"zbrv COMMAND \\-\\-help\"\n"
        "explains the command.\n");
    for (const auto& command : zbrv::cli::Commands()) {
        auto options = NamedOptions(*line.App().get_subcommand(command.name));
        options.erase(std::remove_if(options.begin(), options.end(),
                                     [](const CLI::Option* option) { return option->check_lname("help"); }),
                      options.end());
        std::printf(".SS %s\n", Roff(command.name).c_str());
        std::string usage = command.usage;
        for (size_t at = usage.find("\n  "); at != std::string::npos; at = usage.find("\n  ")) usage.erase(at + 1, 2);
        std::printf(".nf\n%s\n.fi\n", Roff(usage).c_str());
        if (options.empty() && !line.App().get_subcommand(command.name)->get_help_ptr())
            std::printf("Every word after the command goes to it as it is.\n");
        for (const CLI::Option* option : options) {
            std::string name = option->get_name(false, true);
            for (size_t at = name.find(','); at != std::string::npos; at = name.find(',', at + 2))
                name.insert(at + 1, " ");
            if (option->get_type_name().empty())
                std::printf(".TP\n.B \"%s\"", Roff(name).c_str());
            else
                std::printf(".TP\n.BI \"%s \" \"%s\"", Roff(name).c_str(), Roff(option->get_type_name()).c_str());
            std::string text = option->get_description();
            for (char& c : text)
                if (c == '\n') c = ' ';
            std::printf("\n%s\n", Roff(text).c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 || argc == 3 ? argv[1] : "";
    // The build names the file to write, so that no shell redirection is needed.
    if (argc == 3 && !std::freopen(argv[2], "w", stdout)) {
        std::perror(argv[2]);
        return 1;
    }
    CommandLine line;
    if (mode == "words") {
        PrintWords(line);
    } else if (mode == "man") {
        PrintManSection(line);
    } else {
        std::fprintf(stderr, "usage: zbrv-cli-reference words|man [FILE]\n");
        return 2;
    }
    return 0;
}
