// Global options, subcommand dispatch and help of the zbrv command line.
#include "cli/cli_app.h"

#include <unistd.h>

#include <limits.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/compile_only.h"
#include "cli/context.h"
#include "cli/terminal_ui.h"
#include "platform/frame_trace.h"
#include "platform/hid_backend.h"
#include "platform/qt/qt_secret_store.h"
#include "platform/qt/qt_settings.h"
#include "platform/settings.h"
#include "sim/hid_backend.h"
#include "sim/units_file.h"

namespace zbrv::cli {

namespace {

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>&);
    const char* usage;
    const char* help;
    // Whether the command reads the settings store; building a file does not, and it
    // does not wait for the store to be opened.
    bool usesSettings = true;
};

constexpr const char* kUnitHelp =
    "UNIT is usb:N (USB unit N, counted from 0 in enumeration order), udp:HOST[:PORT]\n"
    "(port 8051 unless given) or the unit's MAC as 12 hex digits (found by one scan).\n"
    "--password TEXT gives a password-protected LAN unit its password; without the option the\n"
    "environment variable ZBRV_PASSWORD is used, which keeps it out of the shell's history.\n";

constexpr const char* kFileHelp =
    "A configuration file (.tci) may stand in place of UNIT: a path ending in .tci, or\n"
    "file:PATH. It is read and written without a unit, through the same fields; it keeps the\n"
    "layout of the unit that saved it, and a field that layout lacks is refused.\n";

constexpr const char* kNamesHelp =
    "A bit group of a flag byte is named after its field and a colon: FIELD:NAME, NAME the\n"
    "group's caption in camelCase, led by its control group where captions repeat\n"
    "(m_Display.disp[0].f1.b:digits, :color, :delimiter; m_Gpi.f1.b:gpi2Mode). Numbers that\n"
    "stand for a caption of the field's value list are shown with it, 3 (Serial: KSB Slave);\n"
    "--json gives them as {\"value\": 3, \"caption\": \"Serial: KSB Slave\"} (caption null for a\n"
    "code the list lacks), other numbers as numbers, texts and addresses as strings.\n"
    "zbrv fields PATTERN lists the names.\n";

constexpr const char* kScanOptionsHelp =
    "Scan options: --no-usb, --no-broadcast, --host HOST[:PORT] (repeatable, added to the\n"
    "listed hosts of the settings; a host that does not answer is named on standard error),\n"
    "--password TEXT (else ZBRV_PASSWORD), --group N (only units of group N), --protected\n"
    "(list password-protected units too), --mode N (repeatable: only LAN units with these\n"
    "mode bytes, 1 master, 2 display, 3 clock, ...; without it every unit but a PC, 4).\n";

const Command kCommands[] = {
    {"scan", CmdScan, "zbrv scan [scan options] [--json]",
     "One refresh: USB units, the listed hosts, one broadcast pass. Prints a table, or with\n"
     "--json an array of objects with link, unit (usb:N or udp:HOST[:PORT], as the other\n"
     "commands take it), address, mac, ip, product, mode, mode_column, name, firmware, groups\n"
     "and protected, in the list's order.\n"},
    {"info", CmdInfo, "zbrv info UNIT [--json]",
     "Product (number, name, long name), firmware version, boot-loader state, the sections the\n"
     "unit has with their addresses and sizes, and the function mask.\n"},
    {"get", CmdGet, "zbrv get UNIT|FILE FIELD... [--json]",
     "Prints FIELD=VALUE for each field, a member path of the field catalogue with concrete\n"
     "indexes (m_System.timeSource, m_Display.disp[0].f1.b) or a bit group of it\n"
     "(m_Display.disp[0].f1.b:color). Numbers in decimal, with the caption of the field's\n"
     "value list beside them (m_System.timeSource=3 (Serial: KSB Slave)); texts as text.\n"},
    {"set", CmdSet, "zbrv set UNIT|FILE FIELD=VALUE...",
     "Writes each field in order with its write form; a bit group (FIELD:NAME) changes only\n"
     "its bits. Numbers in decimal or 0x hex, or a caption of the field's value list as it is\n"
     "listed, leading and trailing blanks aside ('m_System.timeSource=Serial: KSB Slave'). A\n"
     "field with a value list takes only its listed values (the lists a time source chooses\n"
     "follow one set before them in the same command), others 0 to their largest number.\n"
     "Every value is checked before anything is written: one that does not fit is refused\n"
     "with the values allowed, and no field of the command is written. Stops at the first\n"
     "refusal of the unit. A file is replaced only when every field was taken, and only the\n"
     "fields' bytes change in it; a refused field leaves the file as it was.\n"},
    {"dump", CmdDump, "zbrv dump UNIT|FILE [--json]",
     "Every catalogue field of the sections the unit (or the file) has, each flag byte followed\n"
     "by its bit groups, numbers with their captions as get shows them.\n"},
    {"fields", CmdFields, "zbrv fields [PATTERN] [--json]",
     "Lists the fields whose path (or a bit group's FIELD:NAME) contains PATTERN, ignoring\n"
     "case, or every field: path, section and offset in it, width, kind and range, bit groups\n"
     "with their bits and captions, and the value list (or what the unit's list depends on).\n"
     "With --json an array of objects with path, section, offset, image_offset, width, kind,\n"
     "writable, min, max, values ([{value, caption}] or null), values_by, note and bit_groups\n"
     "(the same keys plus caption, group, first_bit and bits). Exit status 1 when none matches.\n",
     false},
    {"diff", CmdDiff, "zbrv diff A B [--json]",
     "Compares two configurations, each a unit or a configuration file: one line per field\n"
     "that differs, FIELD: A-value -> B-value, in catalogue order, \"(absent)\" where that\n"
     "side's section is too short for the field, and SECTION: only in A|B for a section only\n"
     "one side has. With --json an object with a, b and differences (field, a, b, or\n"
     "section, only_in). Exit status 0 when equal, 1 when they differ, 2 on an error.\n"},
    {"save", CmdSave, "zbrv save UNIT FILE", "Saves the unit's configuration to a configuration file (.tci).\n"},
    {"load", CmdLoad, "zbrv load UNIT FILE [--yes]",
     "Loads a configuration file into the unit. Questions are asked on the terminal; without a\n"
     "terminal they are refused unless --yes accepts them.\n"},
    {"profile", CmdProfile, "zbrv profile UNIT list|store N [--comment TEXT]|load N [--yes]",
     "Lists, stores or loads the profiles kept in the unit. Loading profile 0 loads the\n"
     "factory settings.\n"},
    {"flash", CmdFlash,
     "zbrv flash UNIT FILE [--yes] [--ssh-port N]\n"
     "  zbrv flash FILE --all|--mac MAC...|--group N [--jobs N] [--force] [--yes] [scan options]",
     "Updates the unit's firmware from a flash update file (.tcf), with a progress bar on a\n"
     "terminal and plain progress lines otherwise. Single-board units get their application\n"
     "by SCP (port 22 unless --ssh-port).\n"
     "With --all, --mac or --group: every LAN unit of one scan so chosen that the file fits,\n"
     "up to --jobs at once (8 unless given), each through the whole update with its own link.\n"
     "Units of another product, and units already running the file's firmware (unless\n"
     "--force), are skipped. One line per unit as it goes, then the units updated, skipped\n"
     "and failed with the reason. Exit status 1 when any failed.\n"},
    {"backup", CmdBackup, "zbrv backup DIR [scan options] [--mac MAC]... [--jobs N] [--json]",
     "Saves the configuration of every LAN unit of one scan (or of those named by --mac) as\n"
     "DIR/<MAC>.tci, the file zbrv save writes, up to --jobs units at once (8 unless given),\n"
     "and lists them in DIR/index.json (mac, name, product, firmware, address, file, time).\n"
     "A file is rewritten only when the unit's configuration differs from it. Per unit:\n"
     "saved (new file), unchanged, changed (with the fields, as zbrv diff names them:\n"
     "FIELD: file-value -> unit-value) or failed (with the reason); a failed unit does not\n"
     "stop the others. With --json an object with units (mac, address, result, changes,\n"
     "error) and the counts. Exit status 0 when every unit was saved, 1 when any failed.\n"},
    {"apply", CmdApply, "zbrv apply STATE [--check] [--json] [--jobs N] [scan options]",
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
     "unit is ok or changed, 1 when any failed.\n"},
    {"ksb", CmdKsb,
     "zbrv ksb group N|password [TEXT]|ident on|off|reboot (--mac MAC...|--in-group G|--all) [--yes] "
     "[scan options]",
     "Operations on many LAN units at once, chosen from one scan by MAC, by group, or all.\n"},
    {"export", CmdExport, "zbrv export FILE [--separator ';'|','|tab|C] [--quote none|double|single] [scan options]",
     "Writes the KSB device table of one scan for a spreadsheet.\n"},
    {"compile", CmdCompile, kCompileUsage, kCompileHelp, false},
    {"sim", CmdSim, "zbrv sim [zbrv-unitsim options]", "Starts the unit simulator (zbrv-unitsim).\n"},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: zbrv [--settings FILE] [--sim-usb default|UNITSFILE] [--trace FILE] COMMAND [ARGS]\n"
                 "       zbrv --help | --version | COMMAND --help\n\n"
                 "Configures ZB/RV units over USB and the LAN.\n\nCommands:\n");
    for (const Command& command : kCommands) std::fprintf(out, "  %s\n", command.usage);
    std::fprintf(out,
                 "\n%s%s%s%s\nGlobal options:\n"
                 "  --settings FILE   use this settings file instead of the desktop program's store\n"
                 "  --sim-usb SOURCE  emulate USB units in this process: 'default' or a units file\n"
                 "                    (see zbrv-unitsim --help); the real USB bus is not used then\n"
                 "  --trace FILE      append every HID report and UDP datagram in and out to FILE, one\n"
                 "                    line each (time, direction, link, unit, length, hex); password\n"
                 "                    codes and password texts are masked\n\n"
                 "Exit status: 0 success, 1 the operation failed, 2 usage error (diff: 0 equal, 1 different,\n"
                 "2 an error).\n",
                 kUnitHelp, kFileHelp, kNamesHelp, kScanOptionsHelp);
}

// Emulated USB units for scripts and tests without hardware.
bool InstallSimulatedUsb(const std::string& source, std::unique_ptr<sim::SimHidBackend>& backend, std::string& error) {
    std::vector<sim::UnitSpec> units;
    if (source == "default")
        units = sim::DefaultUnits();
    else if (!sim::LoadUnitsFile(source, units, error))
        return false;
    backend = std::make_unique<sim::SimHidBackend>();
    backend->AddUsbUnits(units);
    platform::SetHidBackend(backend.get());
    return true;
}

// Set by Fail: the running command said why it failed.
bool failureReported = false;

}  // namespace

int Fail(const std::string& command, const std::string& text, int status) {
    failureReported = true;
    std::fprintf(stderr, "zbrv %s: %s\n", command.c_str(), InCommandLineWords(text).c_str());
    return status;
}

int CmdSim(const std::vector<std::string>& words) {
    // The simulator is its own program beside this one.
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = "zbrv-unitsim";
    if (length > 0) {
        std::string dir(self, static_cast<size_t>(length));
        dir = dir.substr(0, dir.find_last_of('/'));
        for (const std::string& candidate : {dir + "/zbrv-unitsim", dir + "/../../sim/zbrv-unitsim"})
            if (access(candidate.c_str(), X_OK) == 0) {
                path = candidate;
                break;
            }
    }
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> copy = words;
    for (std::string& word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    execvp(path.c_str(), argv.data());
    return Fail("sim", "cannot start " + path, kExitFailed);
}

int RunCli(const std::vector<std::string>& args) {
    std::string settingsFile;
    std::string simUsb;
    std::string traceFile;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--help" || word == "-h") {
            PrintUsage(stdout);
            return kExitOk;
        }
        if (word == "--version") {
            std::printf("zbrv %s\n", ZBRV_VERSION);
            return kExitOk;
        }
        if (word == "--settings" || word == "--sim-usb" || word == "--trace") {
            if (i + 1 >= args.size()) return Fail(word.substr(2), "needs a value", kExitUsage);
            (word == "--settings" ? settingsFile : word == "--trace" ? traceFile : simUsb) = args[++i];
            continue;
        }
        if (word.rfind("--", 0) == 0) {
            std::fprintf(stderr, "zbrv: unknown option %s\n", word.c_str());
            PrintUsage(stderr);
            return kExitUsage;
        }
        break;
    }
    if (i >= args.size()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string name = args[i];
    const std::vector<std::string> words(args.begin() + static_cast<long>(i) + 1, args.end());
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (name == c.name) command = &c;
    if (!command) {
        std::fprintf(stderr, "zbrv: unknown command %s\n", name.c_str());
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (WantsHelp(words) && name != "sim") {
        std::printf("usage: %s\n\n%s", command->usage, command->help);
        if (name != "scan" && name != "export" && name != "compile" && name != "fields" && name != "backup" &&
            name != "apply")
            std::printf("\n%s", kUnitHelp);
        if (name == "get" || name == "set" || name == "dump" || name == "diff") std::printf("\n%s", kFileHelp);
        if (name == "get" || name == "set" || name == "dump" || name == "fields") std::printf("\n%s", kNamesHelp);
        if (name == "scan" || name == "ksb" || name == "export" || name == "backup" || name == "flash" ||
            name == "apply")
            std::printf("\n%s", kScanOptionsHelp);
        return kExitOk;
    }

    std::unique_ptr<platform::QtSettings> settings;
    if (command->usesSettings)
        settings = settingsFile.empty() ? std::make_unique<platform::QtSettings>()
                                        : std::make_unique<platform::QtSettings>(settingsFile);
    platform::MemorySettings unused;
    platform::ScopedSettings useSettings(settings ? static_cast<platform::Settings&>(*settings) : unused);
    // The user's store keeps the SSH password in the desktop's keychain; a settings file of
    // its own (--settings) leaves the keychain alone.
    platform::QtSecretStore keychain(platform::kApplication);
    std::optional<platform::ScopedSecretStore> useKeychain;
    if (settings && settingsFile.empty()) useKeychain.emplace(keychain);
    TerminalUi ui(AssumesYes(words));
    ui.SetTextFilter(InCommandLineWords);
    platform::ScopedUi useUi(ui);
    std::unique_ptr<sim::SimHidBackend> simulated;
    if (!simUsb.empty()) {
        std::string error;
        if (!InstallSimulatedUsb(simUsb, simulated, error)) return Fail("sim-usb", error, kExitUsage);
    }
    if (!traceFile.empty()) {
        std::string error;
        if (!platform::StartFileTrace(traceFile, error)) return Fail("trace", error, kExitUsage);
    }
    failureReported = false;
    const int status = command->run(words);
    platform::StopFileTrace();
    platform::SetHidBackend(nullptr);
    // Every failure says why on standard error. Some steps end quietly after a message of
    // their own that went to standard output (a failed connect is only information to the
    // desktop program): that text is repeated where failures go.
    // diff answers "they differ" with status 1, as diff(1) does; that is no failure.
    const bool statusIsAnAnswer = name == "diff";
    if (status == kExitFailed && !statusIsAnAnswer && !failureReported && !ui.ShowedMessageOnError())
        std::fprintf(stderr, "zbrv %s: %s\n", name.c_str(),
                     ui.LastMessage().empty() ? "failed" : ui.LastMessage().c_str());
    return status;
}

}  // namespace zbrv::cli
