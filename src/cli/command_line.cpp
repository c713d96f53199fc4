// The definition of the zbrv command line and its help layout.
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/compile_only.h"
#include "cli/fleet_jobs.h"
#include "discovery/scan_options.h"

namespace zbrv::cli {

namespace {

// Paragraph on how a unit is named. Notes puts it below the options of every command that takes a
// unit, and MainHelp prints it once after the command list.
constexpr const char* kUnitHelp =
    "UNIT is usb:N (USB unit N, counted from 0 in enumeration order), udp:HOST[:PORT]\n"
    "(port 8051 unless given) or the unit's MAC as 12 hex digits (found by one scan).\n"
    "--password TEXT gives a password-protected LAN unit its password; without the option the\n"
    "environment variable ZBRV_PASSWORD is used, which keeps it out of the shell's history.\n";

// Paragraph for the commands that also accept a .tci file in place of UNIT. It is added through
// Notes next to kUnitHelp, and MainHelp prints it after kUnitHelp.
constexpr const char* kFileHelp =
    "A configuration file (.tci) may stand in place of UNIT: a path ending in .tci, or\n"
    "file:PATH. It is read and written without a unit, through the same fields; it keeps the\n"
    "layout of the unit that saved it, and a field that layout lacks is refused.\n";

// Paragraph on field and bit-group names, shared by get, set, dump and fields and by the main
// help. Its examples use the same FIELD:NAME form that set and apply accept.
constexpr const char* kNamesHelp =
    "A bit group of a flag byte is named after its field and a colon: FIELD:NAME, NAME the\n"
    "group's caption in camelCase, led by its control group where captions repeat\n"
    "(m_Display.disp[0].f1.b:digits, :color, :delimiter; m_Gpi.f1.b:gpi2Mode). Numbers that\n"
    "stand for a caption of the field's value list are shown with it, 3 (Serial: KSB Slave);\n"
    "--json gives them as {\"value\": 3, \"caption\": \"Serial: KSB Slave\"} (caption null for a\n"
    "code the list lacks), other numbers as numbers, texts and addresses as strings.\n"
    "zbrv fields PATTERN lists the names.\n";

// Closes the main help only. The codes match Parse, which returns 0 for help and --version and 2
// for every usage error.
constexpr const char* kExitHelp =
    "Exit status: 0 success, 1 the operation failed, 2 usage error (diff: 0 equal, 1 different,\n"
    "2 an error).\n";

// OptionsOf matches options to help sections by comparing these strings. An option moved to
// another group therefore moves to another section of CommandHelp and MainHelp.
constexpr const char* kScanGroup = "Scan options";
constexpr const char* kGlobalGroup = "Global options";
constexpr const char* kOptionsGroup = "Options";

// ---- checks of option values -----------------------------------------------------------

// A number (decimal or 0x hexadecimal) from `low` to `high`; the message reads after the
// option's name.
CLI::Validator Number(unsigned long long low, unsigned long long high, const std::string& what) {
    // A CLI11 validator accepts a value when it returns an empty string. Any other string becomes
    // the error, which CLI11 prefixes with the option name and ErrorText rewords.
    return CLI::Validator(
        [=](std::string& text) {
            unsigned long long value = 0;
            // ParseNumber fails on a sign, on trailing text and on overflow. Each of these is
            // refused here like an out-of-range value. For example, "0x10000" for a port gives
            // 65536, which is above 65535.
            if (ParseNumber(text, value) && value >= low && value <= high) return std::string();
            // With Number(1, 65535, "a port number") and the text "0", the message is "takes a
            // port number from 1 to 65535, not 0". ErrorText then puts the option name in front of
            // it.
            return "takes " + what + " from " + std::to_string(low) + " to " + std::to_string(high) + ", not " + text;
        },
        "");
}

// Used by --ssh-port.
const CLI::Validator kPort = Number(1, 65535, "a port number");
// Used by --group, --mode and --in-group, whose values are single bytes.
const CLI::Validator kByte = Number(0, 255, "a number");

// The check the Scan Options make before they keep a host line.
const CLI::Validator kHost(
    [](std::string& text) {
        std::string error;
        // CheckHostPorts fills error when it refuses a host line. The message begins with the text
        // as given, so the user sees the bad entry before the reason.
        return CheckHostPorts(text, error) ? std::string() : text + ": " + error;
    },
    "");

const CLI::Validator kSeparator(
    [](std::string& text) {
        // Accepts the word "tab" or any single character; ';' and ',' are single characters too.
        // An empty value or a longer word such as "comma" is refused.
        return text == "tab" || text.size() == 1 ? std::string() : "takes ';', ',', tab or one character, not " + text;
    },
    "");

const CLI::Validator kQuote(
    [](std::string& text) {
        // Accepts only the three exact lowercase words. The check compares the text as typed, so
        // "Double" is refused.
        return text == "none" || text == "double" || text == "single" ? std::string()
                                                                      : "takes none, double or single, not " + text;
    },
    "");

// ---- options several commands share ----------------------------------------------------

CLI::Option* Flag(CLI::App& command, const std::string& name, const std::string& help) {
    // A flag takes no value: --yes=no would read as yes.
    return command.add_flag(name, help)->disable_flag_override()->group(kOptionsGroup);
}

// An option with one value; a repeatable one collects every value.
CLI::Option* Valued(CLI::App& command, const std::string& name, const std::string& value, const std::string& help,
                    bool repeatable = false) {
    // type_name is the placeholder that OptionName prints after the option in help, such as
    // "--jobs N". Every option starts in the Options group, and ScanOptions moves its own options
    // afterwards.
    CLI::Option* option = command.add_option(name, help)->type_name(value)->group(kOptionsGroup);
    // TakeAll keeps each occurrence, in order, for Args::Values. Options without this policy keep
    // CLI11's default handling of repeats. That case reaches ErrorText as an ArgumentMismatch
    // naming "received", which it words as "given twice".
    if (repeatable) option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    return option;
}

// The default text fits most commands. profile passes its own text, because there only list prints
// JSON.
void Json(CLI::App& command, const std::string& what = "the answer as JSON") { Flag(command, "--json", what); }

void Password(CLI::App& command) {
    // This --password sits in the Options group. ScanOptions adds its own --password in the Scan
    // options group, so no command here calls both Password and ScanOptions.
    Valued(command, "--password", "TEXT",
           "the password of a password-protected LAN unit (else the environment's\nZBRV_PASSWORD)");
}

void Yes(CLI::App& command) { Flag(command, "--yes", "accept every question (without a terminal they are refused)"); }

// --mac always collects every value given, for the commands that choose many units.
void Mac(CLI::App& command, const std::string& help) { Valued(command, "--mac", "MAC", help, true); }

void Jobs(CLI::App& command) {
    // The help text shows kDefaultJobs, and the check caps the value at kMostJobs. "0" and values
    // above the cap are refused before any command runs.
    Valued(command, "--jobs", "N", "units at once (" + std::to_string(kDefaultJobs) + " unless given)")
        ->check(Number(1, kMostJobs, "a number"));
}

// Each option is first put in Options by Flag or Valued and then moved to the Scan options group.
// CommandHelp lists them in their own section, and MainHelp prints them once, read from the scan
// command.
void ScanOptions(CLI::App& command) {
    Flag(command, "--no-usb", "leave out the USB units")->group(kScanGroup);
    Flag(command, "--no-broadcast", "no broadcast pass: the USB units and the listed hosts only")->group(kScanGroup);
    Valued(command, "--host", "HOST[:PORT]",
           "(repeatable) added to the listed hosts of the settings; a host that\n"
           "does not answer is named on standard error",
           true)
        ->check(kHost)
        ->group(kScanGroup);
    Valued(command, "--password", "TEXT", "the password of password-protected units (else ZBRV_PASSWORD)")
        ->group(kScanGroup);
    // kByte limits the group number to 0 to 255.
    Valued(command, "--group", "N", "only units of group N")->check(kByte)->group(kScanGroup);
    Flag(command, "--protected", "list password-protected units too")->group(kScanGroup);
    // Repeatable and byte-checked. The help names the mode values the way the scan describes them.
    Valued(command, "--mode", "N",
           "(repeatable) only LAN units with these mode bytes, 1 master, 2 display,\n"
           "3 clock, ...; without it every unit but a PC, 4",
           true)
        ->check(kByte)
        ->group(kScanGroup);
}

// The texts below a command's options, each a paragraph.
void Notes(CLI::App& command, std::initializer_list<const char*> notes) {
    // Builds the command's footer. CommandHelp prints it after the option sections.
    std::string text;
    // Each note already ends in "\n", and a further "\n" is put between notes, so notes are
    // separated by a blank line. For example, {kUnitHelp, kFileHelp} gives kUnitHelp, an empty
    // line, then kFileHelp.
    for (const char* note : notes) text += std::string(text.empty() ? "" : "\n") + note;
    // A command that never calls Notes keeps an empty footer, and CommandHelp then adds nothing.
    command.footer(text);
}

// ---- the commands ----------------------------------------------------------------------

const std::vector<CommandDefinition> kCommands = {
    {"scan", "zbrv scan [scan options] [--json]",
     "One refresh: USB units, the listed hosts, one broadcast pass. Prints a table whose UNIT\n"
     "column names each unit as the other commands take it (usb:N, udp:HOST[:PORT]), or with\n"
     "--json an array of objects with link, unit (usb:N or udp:HOST[:PORT], as the other\n"
     "commands take it), address, mac, ip, product, mode, mode_column, name, firmware, groups\n"
     "and protected, in the list's order.\n",
     true,
     [](CLI::App& c) {
         // scan defines the Scan options that MainHelp reads back through get_subcommand("scan").
         Json(c);
         ScanOptions(c);
     }},
    {"info", "zbrv info UNIT [--json]",
     "Product (number, name, long name), firmware version, boot-loader state, the sections the\n"
     "unit has with their addresses and sizes, and the function mask.\n",
     true,
     [](CLI::App& c) {
         Json(c);
         Password(c);
         // Only kUnitHelp, because info does not accept a configuration file.
         Notes(c, {kUnitHelp});
     }},
    {"get", "zbrv get UNIT|FILE FIELD... [--json]",
     "Prints FIELD=VALUE for each field, a member path of the field catalogue with concrete\n"
     "indexes (m_System.timeSource, m_Display.disp[0].f1.b) or a bit group of it\n"
     "(m_Display.disp[0].f1.b:color). Numbers in decimal, with the caption of the field's\n"
     "value list beside them (m_System.timeSource=3 (Serial: KSB Slave)); texts as text.\n",
     true,
     [](CLI::App& c) {
         Json(c);
         Password(c);
         Notes(c, {kUnitHelp, kFileHelp, kNamesHelp});
     }},
    {"set", "zbrv set UNIT|FILE FIELD=VALUE...",
     "Writes each field in order with its write form; a bit group (FIELD:NAME) changes only\n"
     "its bits. Numbers in decimal or 0x hex, or a caption of the field's value list as it is\n"
     "listed, leading and trailing blanks aside ('m_System.timeSource=Serial: KSB Slave'). A\n"
     "field with a value list takes only its listed values (the lists a time source chooses\n"
     "follow one set before them in the same command), others 0 to their largest number.\n"
     "Every value is checked before anything is written: one that does not fit is refused\n"
     "with the values allowed, and no field of the command is written. Stops at the first\n"
     "refusal of the unit. A file is replaced only when every field was taken, and only the\n"
     "fields' bytes change in it; a refused field leaves the file as it was.\n",
     true,
     [](CLI::App& c) {
         Password(c);
         Notes(c, {kUnitHelp, kFileHelp, kNamesHelp});
     }},
    {"dump", "zbrv dump UNIT|FILE [--json]",
     "Every catalogue field of the sections the unit (or the file) has, each flag byte followed\n"
     "by its bit groups, numbers with their captions as get shows them.\n",
     true,
     [](CLI::App& c) {
         Json(c);
         Password(c);
         Notes(c, {kUnitHelp, kFileHelp, kNamesHelp});
     }},
    {"fields", "zbrv fields [PATTERN] [--json]",
     "Lists the fields whose path (or a bit group's FIELD:NAME) contains PATTERN, ignoring\n"
     "case, or every field: path, section and offset in it, width, kind and range, bit groups\n"
     "with their bits and captions, and the value list (or what the unit's list depends on).\n"
     "With --json an array of objects with path, section, offset, image_offset, width, kind,\n"
     "writable, min, max, values ([{value, caption}] or null), values_by, note and bit_groups\n"
     "(the same keys plus caption, group, first_bit and bits). Exit status 1 when none matches.\n",
     false,
     [](CLI::App& c) {
         // fields reads neither a unit nor the settings store, which is why its usesSettings is
         // false. Its notes are only about names.
         Json(c);
         Notes(c, {kNamesHelp});
     }},
    {"diff", "zbrv diff A B [--json]",
     "Compares two configurations, each a unit or a configuration file: one line per field\n"
     "that differs, FIELD: A-value -> B-value, in catalogue order, numbers with the caption of\n"
     "the field's value list on that side as get shows them (m_Gpi.gpi[0]: 0 (No Operation) ->\n"
     "11 (Start)), \"(absent)\" where that side's section is too short for the field, and\n"
     "SECTION: only in A|B for a section only one side has. With --json an object with a, b\n"
     "and differences (field, a, b as get --json gives them, or section, only_in). Exit status\n"
     "0 when equal, 1 when they differ, 2 on an error.\n",
     true,
     [](CLI::App& c) {
         // diff takes two units or files, so it gets both the unit and the file notes.
         Json(c);
         Password(c);
         Notes(c, {kUnitHelp, kFileHelp});
     }},
    {"save", "zbrv save UNIT FILE", "Saves the unit's configuration to a configuration file (.tci).\n", true,
     [](CLI::App& c) {
         Password(c);
         Notes(c, {kUnitHelp});
     }},
    {"load", "zbrv load UNIT FILE [--yes]",
     "Loads a configuration file into the unit. Questions are asked on the terminal; without a\n"
     "terminal they are refused unless --yes accepts them.\n",
     true,
     [](CLI::App& c) {
         Yes(c);
         Password(c);
         Notes(c, {kUnitHelp});
     }},
    {"profile", "zbrv profile UNIT list|store N [--comment TEXT]|load N [--yes]",
     "Lists, stores or loads the profiles kept in the unit. Loading profile 0 loads the\n"
     "factory settings.\n",
     true,
     [](CLI::App& c) {
         // A valued option in the Options group, shown as "--comment TEXT".
         Valued(c, "--comment", "TEXT", "the comment stored with the profile");
         Yes(c);
         // A custom help text, because only the list form of profile prints JSON.
         Json(c, "list: the profiles as JSON");
         Password(c);
         Notes(c, {kUnitHelp});
     }},
    {"flash",
     "zbrv flash UNIT FILE [--yes] [--ssh-port N]\n"
     "  zbrv flash FILE --all|--mac MAC...|--group N [--jobs N] [--force] [--yes] [scan options]",
     "Updates the unit's firmware from a flash update file (.tcf), with a progress bar on a\n"
     "terminal and plain progress lines otherwise. Single-board units get their application\n"
     "by SCP (port 22 unless --ssh-port).\n"
     "With --all, --mac or --group: every LAN unit of one scan so chosen that the file fits,\n"
     "up to --jobs at once (8 unless given), each through the whole update with its own link.\n"
     "Units of another product, and units already running the file's firmware (unless\n"
     "--force), are skipped. One line per unit as it goes, then the units updated, skipped\n"
     "and failed with the reason. Exit status 1 when any failed.\n",
     true,
     [](CLI::App& c) {
         // flash combines single-unit options (--yes, --ssh-port) with fleet selection (--all,
         // --mac, --jobs, --force) and the scan options. The chosen mode is resolved from the
         // parsed words, not here.
         Yes(c);
         // kPort refuses 0 and values above 65535.
         Valued(c, "--ssh-port", "N", "the SSH port of single-board units (22 unless given)")->check(kPort);
         Flag(c, "--all", "every LAN unit of the scan");
         Mac(c, "(repeatable) the LAN unit with this MAC");
         // Shared with backup and apply, so the help text and the limit on --jobs are the same in
         // all three.
         Jobs(c);
         Flag(c, "--force", "update units that already run the file's firmware too");
         ScanOptions(c);
         Notes(c, {kUnitHelp});
     }},
    {"backup", "zbrv backup DIR [scan options] [--mac MAC]... [--jobs N] [--json]",
     "Saves the configuration of every LAN unit of one scan (or of those named by --mac) as\n"
     "DIR/<MAC>.tci, the file zbrv save writes, up to --jobs units at once (8 unless given),\n"
     "and lists them in DIR/index.json (mac, name, product, firmware, address, file, time).\n"
     "A file is rewritten only when the unit's configuration differs from it. Per unit:\n"
     "saved (new file), unchanged, changed (with the fields, as zbrv diff names them:\n"
     "FIELD: file-value -> unit-value) or failed (with the reason); a failed unit does not\n"
     "stop the others. With --json an object with units (mac, address, result, changes,\n"
     "error) and the counts. Exit status 0 when every unit was saved, 1 when any failed.\n",
     true,
     [](CLI::App& c) {
         Json(c);
         Mac(c, "(repeatable) only the LAN unit with this MAC");
         Jobs(c);
         ScanOptions(c);
     }},
    {"apply", "zbrv apply STATE [--check] [--json] [--jobs N] [scan options]",
     "Brings the LAN units of one scan to the field values of a state file (YAML; JSON is\n"
     "YAML too), up to --jobs units at once (8 unless given):\n"
     "  units:\n"
     "    - match: {product: 64}            # or mac, name, group, address, all: true\n"
     "      password_env: SITE_A_PASSWORD   # optional\n"
     "      set:\n"
     "        m_System.timeSource: \"Ethernet: NTP\"\n"
     "        m_Display.disp[0].f1.b:digits: 5\n"
     "An entry chooses the units that fit every selector it gives (a list: any of its values;\n"
     "name takes shell patterns; address HOST or HOST:PORT); values as zbrv set takes them.\n"
     "A unit several entries choose gets all their fields, the last value where they repeat.\n"
     "Each unit is read, every value is checked against it before anything is written, and\n"
     "only the fields that differ are written, then read back. --check writes nothing. Per\n"
     "unit: ok, changed (FIELD: old -> new) or failed (with the reason); a failed unit does\n"
     "not stop the others. With --json an object with units (mac, address, name, product,\n"
     "result, changes: field, was, now; error), unmatched_entries (their lines) and the\n"
     "counts ok, changed, failed. A protected unit takes --password (else ZBRV_PASSWORD), or\n"
     "the password in the environment variable its entry's password_env names; it shows\n"
     "strangers only its MAC, address and product, so name and group do not choose it\n"
     "unless the scan's password opens it. A state file that cannot be read, is no valid\n"
     "YAML, or names an unknown key, selector or field, or a value no unit takes, is an error\n"
     "(FILE:LINE: reason, exit status 2) before any unit is asked. Exit status 0 when every\n"
     "unit is ok or changed, 1 when any failed.\n",
     true,
     [](CLI::App& c) {
         Flag(c, "--check", "read and compare only: nothing is written");
         Json(c);
         Jobs(c);
         ScanOptions(c);
     }},
    {"ksb",
     "zbrv ksb group N|password [TEXT]|ident on|off|reboot (--mac MAC...|--in-group G|--all) [--yes] "
     "[scan options]",
     "Operations on many LAN units at once, chosen from one scan by MAC, by group, or all.\n", true,
     [](CLI::App& c) {
         Mac(c, "(repeatable) the LAN unit with this MAC");
         // --in-group chooses units and takes one byte. The group value of "ksb group N" is a
         // positional word, not an option.
         Valued(c, "--in-group", "G", "the LAN units of group G")->check(kByte);
         Flag(c, "--all", "every LAN unit of the scan");
         Yes(c);
         ScanOptions(c);
     }},
    {"export", "zbrv export FILE [--separator ';'|','|tab|C] [--quote none|double|single] [scan options]",
     "Writes the KSB device table of one scan for a spreadsheet.\n", true,
     [](CLI::App& c) {
         // The default ';' is applied by whatever reads the option. Here the option has no default
         // value, so Args::Value returns none when it is not given.
         Valued(c, "--separator", "C", "between the columns: ';' (unless given), ',', tab or another character")
             ->check(kSeparator);
         // Checked by kQuote; as with --separator, the value is absent when not given.
         Valued(c, "--quote", "none|double|single", "around every text (none unless given)")->check(kQuote);
         ScanOptions(c);
     }},
    {"compile", kCompileUsage, kCompileHelp, false, [](CLI::App&) {}},
    // Every word goes to the simulator, its --help included.
    {"sim", "zbrv sim [zbrv-unitsim options]", "Starts the unit simulator (zbrv-unitsim).\n", true,
     [](CLI::App& c) {
         // Called without arguments, set_help_flag removes the command's help flag, so --help
         // reaches the simulator as one of its words.
         c.set_help_flag();
         // A prefix command stops option parsing at its first unknown word and keeps the rest in
         // remaining(). Parse also skips its unknown-option check for such a command.
         c.prefix_command();
     }},
};

// A linear search of kCommands by exact name, returning null for an unknown name. CommandHelp
// dereferences the result without a check, relying on every subcommand having been added from this
// table.
const CommandDefinition* FindCommand(const std::string& name) {
    for (const CommandDefinition& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

// ---- the help layout -------------------------------------------------------------------

// "--host HOST[:PORT]", "-h, --help".
std::string OptionName(const CLI::Option* option) {
    // With these arguments CLI11 gives every name of the option joined by commas, such as
    // "-h,--help".
    std::string names = option->get_name(false, true);
    // A space goes after each comma. The search resumes two characters on, past the inserted
    // space. So "-h,--help" becomes "-h, --help".
    for (size_t at = names.find(','); at != std::string::npos; at = names.find(',', at + 2)) names.insert(at + 1, " ");
    // Flags have no type name and keep the bare name. For example, "--host" with type
    // "HOST[:PORT]" gives "--host HOST[:PORT]".
    return option->get_type_name().empty() ? names : names + " " + option->get_type_name();
}

// One line per option, its text beside it (below it when the name is long), continued
// lines indented to the text.
std::string OptionLines(const std::vector<const CLI::Option*>& options) {
    // The text column is never placed further right than this many characters.
    constexpr size_t kWidest = 20;
    size_t width = 0;
    // width is the longest name, capped at kWidest. For example, names of 9 and 18 characters give
    // a width of 18, and a 27-character name still gives 20.
    for (const CLI::Option* option : options) width = std::max(width, std::min(kWidest, OptionName(option).size()));
    // The indent is two leading spaces, the name column and a two-space gap. With width 18 the
    // text starts in column 22.
    const std::string indent(2 + width + 2, ' ');
    std::string out;
    for (const CLI::Option* option : options) {
        const std::string name = OptionName(option);
        out += "  " + name;
        // A name longer than width, such as "--sim-usb default|UNITSFILE" (27 characters against
        // 20), ends its line. Its text then starts on the next line, at the indent.
        out += name.size() > width ? "\n" + indent : std::string(width - name.size() + 2, ' ');
        const std::string text = option->get_description();
        // Every line break inside a description is followed by the indent, so multi-line texts
        // stay aligned under the first line.
        for (char c : text) out += c == '\n' ? "\n" + indent : std::string(1, c);
        out += "\n";
    }
    return out;
}

std::vector<const CLI::Option*> OptionsOf(const CLI::App* app, const std::string& group) {
    // Positionals are left out, and only options whose group string matches exactly are kept, in
    // the order they were added.
    return app->get_options(
        [&](const CLI::Option* option) { return option->nonpositional() && option->get_group() == group; });
}

// Builds the top-level help from the global options, the usage of each command in table order, the
// shared notes, the scan options and the exit codes.
std::string MainHelp(const CLI::App* app) {
    std::string usage = "usage: zbrv";
    // Every global option appears in the usage line as "[--name TYPE]", taken from the same
    // definitions as the Global options section.
    for (const CLI::Option* option : OptionsOf(app, kGlobalGroup)) usage += " [" + OptionName(option) + "]";
    std::string out = usage + " COMMAND [ARGS]\n       zbrv --help | --version | COMMAND --help\n\n" +
                      app->get_description() + "\n\nCommands:\n";
    // A usage containing "\n", like flash's, brings its own indented second line.
    for (const CommandDefinition& command : kCommands) out += std::string("  ") + command.usage + "\n";
    out += std::string("\n") + kUnitHelp + kFileHelp + kNamesHelp + "\n";
    // The scan options as the commands that scan define them.
    out += std::string(kScanGroup) + ":\n" + OptionLines(OptionsOf(app->get_subcommand("scan"), kScanGroup));
    out += std::string("\n") + kGlobalGroup + ":\n" + OptionLines(OptionsOf(app, kGlobalGroup));
    return out + "\n" + kExitHelp;
}

// Used for every subcommand. The synopsis and description come from the command's table entry,
// then the Options and Scan options sections (each only when it has options), then the footer.
std::string CommandHelp(const CLI::App* app) {
    const CommandDefinition* command = FindCommand(app->get_name());
    std::string out = std::string("usage: ") + command->usage + "\n\n" + command->help;
    // The fixed order puts a command's own options before the scan options.
    for (const char* group : {kOptionsGroup, kScanGroup}) {
        const auto options = OptionsOf(app, group);
        if (!options.empty()) out += std::string("\n") + group + ":\n" + OptionLines(options);
    }
    if (!app->get_footer().empty()) out += "\n" + app->get_footer();
    return out;
}

class HelpLayout final : public CLI::FormatterBase {
public:
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        // Only the root app has no parent, so the root gets MainHelp and each command gets
        // CommandHelp. The usage text and mode that CLI11 passes are not used.
        return app->get_parent() ? CommandHelp(app) : MainHelp(app);
    }
};

// The option a parse error is about ("--jobs: ..."); empty for none.
std::string OptionOf(const CLI::ParseError& error) {
    // CLI11 puts the option's name first in its parse messages, such as "--jobs: takes a number
    // from 1 to ...".
    const std::string text = error.what();
    const size_t colon = text.find(": ");
    // Only a message starting with "--" and containing ": " gives a name. For example, "--jobs:
    // takes a number from 1 to 64, not 0" gives "--jobs", and a message about a short option gives
    // an empty string.
    return text.rfind("--", 0) == 0 && colon != std::string::npos ? text.substr(0, colon) : std::string();
}

// What a usage error says after "zbrv COMMAND: ".
std::string ErrorText(const CLI::ParseError& error, const CLI::App* command) {
    // CLI11 raises an extras error when words are left over. The first leftover word decides the
    // message.
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        const std::vector<std::string> extra = command->remaining();
        if (!extra.empty()) {
            const std::string& word = extra.front();
            // A word of two or more characters that starts with "-" is reported as an option. A
            // lone "-" counts as an argument.
            if (word.size() > 1 && word[0] == '-') return "unknown option " + word;
            // Each command allows extras, so leftovers here mostly belong to the root app. There,
            // a stray word is taken as an unknown command.
            return command->get_parent() ? "unexpected argument " + word : "unknown command " + word;
        }
    }
    const std::string text = error.what();
    const std::string option = OptionOf(error);
    if (option.empty()) return text;
    // said is the text after the name and ": ". It is safe to cut because OptionOf only returns a
    // name when the text holds ": " after it.
    const std::string said = text.substr(option.size() + 2);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        // CLI11's argument-mismatch messages are recognised by these words, and both cases get a
        // shorter wording.
        if (said.find("missing") != std::string::npos) return option + " needs a value";
        if (said.find("received") != std::string::npos) return option + " given twice";
    }
    // "--jobs: takes a number ..." reads "--jobs takes a number ...".
    return option + " " + said;
}

}  // namespace

// A default-constructed Args has no command, so Has always returns false. An option the command
// never defined also gives false.
bool Args::Has(const std::string& option) const {
    const CLI::Option* found = command_ ? command_->get_option_no_throw(option) : nullptr;
    return found && found->count() > 0;
}

// The last value given. For a non-repeatable option that is the only value.
std::optional<std::string> Args::Value(const std::string& option) const {
    const std::vector<std::string> values = Values(option);
    if (values.empty()) return std::nullopt;
    return values.back();
}

// The raw strings in the order given, before any conversion. An empty vector is returned when
// there is no command, the option is unknown or it was not given.
std::vector<std::string> Args::Values(const std::string& option) const {
    const CLI::Option* found = command_ ? command_->get_option_no_throw(option) : nullptr;
    return found ? found->results() : std::vector<std::string>{};
}

// The command must be non-null, since remaining() is read at once. With allow_extras, remaining()
// holds the words that are no option, in typed order, and the words after "--" follow them.
Args::Args(const CLI::App* command, const std::vector<std::string>& afterMark)
    : command_(command), positionals_(command->remaining()) {
    positionals_.insert(positionals_.end(), afterMark.begin(), afterMark.end());
}

// Exposes the same table the parser is built from, so anything produced from it matches parsing.
const std::vector<CommandDefinition>& Commands() { return kCommands; }

// "zbrv" is the app's name, and the description heads the main help.
CommandLine::CommandLine() : app_(std::make_unique<CLI::App>("Configures ZB/RV units over USB and the LAN.", "zbrv")) {
    CLI::App& app = *app_;
    // The layout is set first: each command takes it over when it is added.
    app.formatter(std::make_shared<HelpLayout>());
    app.set_help_flag("-h,--help", "this text");
    // ZBRV_VERSION comes from the build. Parse prints the message of CLI11's version exception,
    // which carries this text.
    app.set_version_flag("--version", std::string("zbrv ") + ZBRV_VERSION);
    // One command; a word after it that names another command is one of its words.
    app.require_subcommand(0, 1);
    // CLI11 writes these values straight into the members of globals_ during parsing, so app_
    // keeps pointers into this object. This is one reason CommandLine cannot be copied.
    app.add_option("--settings", globals_.settingsFile, "use this settings file instead of the desktop program's store")
        ->type_name("FILE")
        ->group(kGlobalGroup);
    app.add_option("--sim-usb", globals_.simUsb,
                   "emulate USB units in this process: 'default' or a units file\n"
                   "(see zbrv-unitsim --help); the real USB bus is not used then")
        ->type_name("default|UNITSFILE")
        ->group(kGlobalGroup);
    app.add_option("--trace", globals_.traceFile,
                   "append every HID report and UDP datagram in and out to FILE, one\n"
                   "line each (time, direction, link, unit, length, hex); password\n"
                   "codes and password texts are masked")
        ->type_name("FILE")
        ->group(kGlobalGroup);
    // Commands are added in table order, which is also the order of the main help's command list.
    for (const CommandDefinition& definition : kCommands) {
        CLI::App* command = app.add_subcommand(definition.name, definition.help);
        // Each command gets its own -h/--help. sim later removes its help flag again.
        command->set_help_flag("-h,--help", "this text");
        // The words that are no option of the command stay as they were typed (a positional
        // option of CLI11 would read "[a,b]" as two words); a word that reads as a long option
        // but is none is refused once parsing is done.
        command->allow_extras();
        // define runs after allow_extras and the help flag, so it can change either of them, as
        // sim does.
        definition.define(*command);
    }
}

// Defined here because CLI::App is only forward-declared in the header. The unique_ptr can only
// destroy it where the type is complete.
CommandLine::~CommandLine() = default;

namespace {

// Whether `word` names an option that takes a value, in the program or one of its commands.
bool TakesValue(const CLI::App& app, const std::string& word) {
    // Only a "--name" word can be waiting for a value. "--name=value" already carries its own
    // value, and short options are not considered.
    if (word.rfind("--", 0) != 0 || word.find('=') != std::string::npos) return false;
    const auto valued = [&](const CLI::App& scope) {
        const CLI::Option* option = scope.get_option_no_throw(word);
        // A flag expects no items, so it never makes the following "--" a value.
        return option && option->get_items_expected_max() > 0;
    };
    if (valued(app)) return true;
    // The chosen command is not known before parsing. Every command's options are therefore
    // checked, and an empty filter lists them all.
    for (const CLI::App* command : app.get_subcommands(std::function<bool(const CLI::App*)>{}))
        if (valued(*command)) return true;
    return false;
}

}  // namespace

// Splits off the words after "--", parses the rest, reports help, version and usage errors with an
// exit status, and on success records the chosen command and its words for Command and
// CommandArgs.
std::optional<int> CommandLine::Parse(const std::vector<std::string>& args) {
    // Every word after "--" is a positional word of the command. CLI11 would hand the words
    // after it back to the program when the command needs no more positional words, so
    // that `zbrv get -- --help` asked for help; they are kept apart here instead.
    auto mark = args.begin();
    for (; mark != args.end(); ++mark)
        if (*mark == "--" && (mark == args.begin() || !TakesValue(*app_, *(mark - 1)))) break;
    // With no mark, afterMark is empty and every word is parsed.
    const std::vector<std::string> afterMark(mark == args.end() ? mark : mark + 1, args.end());
    // CLI11's vector form of parse takes the arguments in reverse order and consumes them. Only
    // the words before the mark are passed.
    std::vector<std::string> reversed(std::make_reverse_iterator(mark), args.rend());
    const auto chosen = [this]() -> CLI::App* {
        // require_subcommand(0, 1) lets at most one command be chosen, so the first entry is the
        // command or there is none.
        const std::vector<CLI::App*> parsed = app_->get_subcommands();
        return parsed.empty() ? nullptr : parsed.front();
    };
    try {
        app_->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Help goes to standard output and counts as success, while usage errors below go to
        // standard error with 2.
        std::fputs(app_->help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return 0;
    } catch (const CLI::ParseError& error) {
        CLI::App* command = chosen();
        // An error of the global part names no command; the usage follows it.
        const bool extra = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
        const std::string option = OptionOf(error);
        // An extras error belongs to the root when no command was chosen or the command kept no
        // leftovers. Any other error belongs to the root when it names an option the chosen
        // command lacks, such as a bad --settings.
        const bool global = extra ? !command || command->remaining().empty()
                                  : !option.empty() && !(command && command->get_option_no_throw(option));
        if (command && !global) {
            std::fprintf(stderr, "zbrv %s: %s\n", command->get_name().c_str(), ErrorText(error, command).c_str());
        } else {
            std::fprintf(stderr, "zbrv: %s\n", ErrorText(error, app_.get()).c_str());
            // Errors of the global part are followed by the main help. A command's error shows
            // only one line.
            std::fputs(app_->help().c_str(), stderr);
        }
        return 2;
    }
    chosen_ = chosen();
    // An empty command line, or only global options, runs nothing. The main help goes to standard
    // error with status 2.
    if (!chosen_) {
        std::fputs(app_->help().c_str(), stderr);
        return 2;
    }
    afterMark_ = afterMark;
    // allow_extras let every unknown word through parsing. Here a leftover word starting with "--"
    // is refused once parsing is done, except for prefix commands such as sim, which pass every
    // word on.
    if (!chosen_->get_prefix_command())
        for (const std::string& word : chosen_->remaining())
            if (word.rfind("--", 0) == 0) {
                std::fprintf(stderr, "zbrv %s: unknown option %s\n", chosen_->get_name().c_str(), word.c_str());
                return 2;
            }
    // Always found, because every subcommand was added from kCommands.
    command_ = FindCommand(chosen_->get_name());
    return std::nullopt;
}

std::string UsageOf(const std::string& command) {
    const CommandDefinition* found = FindCommand(command);
    // For a name not in the table, a bare "usage: zbrv NAME" is returned.
    return found ? std::string("usage: ") + found->usage : std::string("usage: zbrv ") + command;
}

bool ParseNumber(const std::string& text, unsigned long long& value) {
    // strtoull would skip leading blanks and accept a sign, and it negates "-1" into a huge
    // unsigned value. These texts are refused before the call.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    // The "0x" prefix needs at least one digit after it. "0x" alone is parsed as decimal and fails
    // at the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    if (*begin == '\0') return false;
    char* end = nullptr;
    // errno is cleared so that only this call's overflow (ERANGE) shows. For example, a 21-digit
    // decimal number fails instead of being clamped.
    errno = 0;
    value = std::strtoull(begin, &end, hex ? 16 : 10);
    // All the text must be used. "0x1F" gives 31, while "12abc" stops at 'a' and fails.
    return errno == 0 && end && *end == '\0';
}

}  // namespace zbrv::cli
