// The one definition of the zbrv command line: what it parses into, what it refuses, and
// that its help names every option each command takes.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <regex>

#include "cli/cli_app.h"
#include "cli/command_line.h"

namespace zbrv::cli {
namespace {

TEST(CommandLine, ParsesOptionsAndWordsOfTheChosenCommand) {
    struct Case {
        std::vector<std::string> args;
        std::string command;
        std::vector<std::string> positionals;
        std::string option;  // an option whose values follow
        std::vector<std::string> values;
    };
    const Case cases[] = {
        // Words after "--" are words of the command, even one that reads like an option.
        {{"get", "--", "--help"}, "get", {"--help"}, "", {}},
        {{"get", "usb:0", "--json", "--", "-x", "--json"}, "get", {"usb:0", "-x", "--json"}, "--json", {"true"}},
        // "--" as an option's value is that value.
        {{"get", "usb:0", "--password", "--", "m_System.name"},
         "get",
         {"usb:0", "m_System.name"},
         "--password",
         {"--"}},
        {{"set", "a.tci", "m_System.name=-h"}, "set", {"a.tci", "m_System.name=-h"}, "", {}},
        // Words stay as typed: no list syntax, a single dash is a word.
        {{"ksb", "password", "[a,b]", "--all"}, "ksb", {"password", "[a,b]"}, "--all", {"true"}},
        {{"fields", "{}"}, "fields", {"{}"}, "", {}},
        {{"export", "-", "--quote", "double"}, "export", {"-"}, "--quote", {"double"}},
        // A word that names another command is a word of this one.
        {{"backup", "scan", "--jobs", "3"}, "backup", {"scan"}, "--jobs", {"3"}},
        {{"ksb", "--all", "group", "3"}, "ksb", {"group", "3"}, "--all", {"true"}},
        {{"scan", "--host", "127.0.0.2:8051", "--host=127.0.0.3", "--mode", "1", "--mode", "0x02"},
         "scan",
         {},
         "--host",
         {"127.0.0.2:8051", "127.0.0.3"}},
        {{"--settings", "s.ini", "profile", "usb:0", "store", "2", "--comment", "before the show"},
         "profile",
         {"usb:0", "store", "2"},
         "--comment",
         {"before the show"}},
        // The simulator's options go to it in order, its --help included.
        {{"sim", "--port", "0", "--help", "--units", "u.json"},
         "sim",
         {"--port", "0", "--help", "--units", "u.json"},
         "",
         {}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        CommandLine line;
        ASSERT_EQ(line.Parse(c.args), std::nullopt) << joined;
        EXPECT_EQ(line.Command().name, c.command) << joined;
        const Args args = line.CommandArgs();
        EXPECT_EQ(args.Positionals(), c.positionals) << joined;
        if (c.option.empty()) continue;
        EXPECT_TRUE(args.Has(c.option)) << joined;
        if (c.values != std::vector<std::string>{"true"}) {
            EXPECT_EQ(args.Values(c.option), c.values) << joined;
        }
    }
    CommandLine line;
    ASSERT_EQ(line.Parse({"--settings", "s.ini", "--trace", "t.log", "info", "usb:0"}), std::nullopt);
    EXPECT_EQ(line.Globals().settingsFile, "s.ini");
    EXPECT_EQ(line.Globals().traceFile, "t.log");
    EXPECT_FALSE(line.CommandArgs().Has("--yes"));  // an option info does not take
}

TEST(CommandLine, RefusesWhatTheDefinitionDoesNotTakeAsUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"--frob", "scan"},
        {"scan", "--frob"},
        {"scan", "--settings", "s.ini"},  // a global option after the command
        {"info", "usb:0", "--yes"},
        {"flash", "usb:0", "f.tcf", "--ssh-port", "0"},
        {"flash", "usb:0", "f.tcf", "--ssh-port", "65536"},
        {"flash", "usb:0", "f.tcf", "--ssh-port", "22x"},
        {"backup", "d", "--jobs", "0"},
        {"backup", "d", "--jobs", "many"},
        {"scan", "--host", "127.0.0.2:99999"},
        {"scan", "--mode", "256"},
        {"scan", "--group", "-1"},
        {"ksb", "reboot", "--all", "--in-group", "x"},
        {"export", "t.csv", "--quote", "back"},
        {"export", "t.csv", "--separator", "::"},
        {"profile", "usb:0", "list", "--comment", "a", "--comment", "b"},
        {"get", "usb:0", "m_System.name", "--password"},
        {"load", "usb:0", "f.tci", "--yes=maybe"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        CommandLine line;
        EXPECT_EQ(line.Parse(args), std::optional<int>(kExitUsage)) << joined;
    }
}

// The help of each command lists every option it takes, and its synopsis names none it
// does not take; the program runs every command the definition has.
TEST(CommandLine, HelpAndSynopsisFollowTheDefinition) {
    CommandLine line;
    const std::regex optionName("--[a-z][a-z-]*");
    for (const CommandDefinition& command : Commands()) {
        EXPECT_TRUE(CanRun(command.name)) << command.name;
        const CLI::App* app = line.App().get_subcommand(command.name);
        const std::string help = app->help();
        for (const CLI::Option* option : app->get_options()) {
            if (!option->nonpositional()) continue;
            const std::string name = option->get_name();
            EXPECT_TRUE(help.find("\n  " + name + " ") != std::string::npos ||
                        help.find(", " + name + " ") != std::string::npos)
                << command.name << " " << option->get_name() << "\n"
                << help;
        }
        const std::string usage = command.usage;
        for (auto it = std::sregex_iterator(usage.begin(), usage.end(), optionName); it != std::sregex_iterator(); ++it)
            EXPECT_NE(app->get_option_no_throw(it->str()), nullptr) << command.name << " " << it->str();
    }
}

}  // namespace
}  // namespace zbrv::cli
