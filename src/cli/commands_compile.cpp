// The compile subcommand: the desktop program's "/compile" on the terminal, with every
// argument checked first. It needs neither the settings store nor a unit, so `zbrv` runs it
// without starting the rest of the command line (compile_only.h).
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cli/cli_app.h"
#include "cli/command_line.h"
#include "cli/compile_only.h"
#include "cli/context.h"
#include "cli/terminal_ui.h"
#include "firmware/tcf_builder.h"
#include "firmware/tcf_file.h"
#include "model/product_table.h"
#include "platform/file_read.h"

namespace zbrv::cli {

// CheckCompileArguments below reads the positionals in this order: OUTPUT first, TYPE third and
// VERSION fourth.
const char* const kCompileHelp =
    "Builds a flash update file from Intel HEX images (or, for single-board units, the binary\n"
    "application), as the desktop program's \"/compile\" does, after checking every argument:\n"
    "  OUTPUT            the flash update file (.tcf) to write; it appears only when the build\n"
    "                    succeeded\n"
    "  MAIN              the main image: Intel HEX (FLASH1 and FLASH2), or the application file\n"
    "                    when APP_START is raspi\n"
    "  TYPE[+ALT]        the product number the file is for (1 to 97, a known product), and\n"
    "                    optionally a second product it also fits (0: none)\n"
    "  VERSION           the firmware version, MAJOR.MINOR (3.18, each 0 to 255) or the version\n"
    "                    word MAJOR*256+MINOR (786, or 0x312)\n"
    "  OPTIONS           option string, at most 15 characters, stored upper-case ('' for none)\n"
    "  MERGE             a second HEX file merged into the FLASH1 image ('' for none)\n"
    "  APP_START         '' (application at 0x103010), Boot_Eth_X (at 0x106010) or raspi\n"
    "  SECONDARY         HEX image of the secondary processor ('' for none)\n"
    "  USB_BOOT          HEX image of the USB boot loader, appended to FLASH1 ('' for none)\n"
    "  USB_BOOT_VERSION  the USB boot loader's version, MAJOR.MINOR (needed with USB_BOOT)\n"
    "Input files must be readable. A bad argument is refused with exit status 2 before anything\n"
    "is built; a failed build shows the builder's messages and exits with 1.\n\n"
    "Example, version 3.18 of a product 64 display that also fits product 26:\n"
    "  zbrv compile display-3.18.tcf display.hex 64+26 3.18\n";

namespace {

// With OUTPUT, MAIN, TYPE and VERSION required, a call takes 4 to 10 words.
constexpr int kMaxArguments = 10;  // OUTPUT to USB_BOOT_VERSION

// A decimal number of the whole text within 0..maximum.
bool ReadDecimalUpTo(const std::string& text, unsigned long long maximum, unsigned long long& value) {
    // The digit check runs before ParseNumber, so signs, spaces, prefixes and empty text are
    // refused; "300" with maximum 255 then fails the range test.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
           ParseNumber(text, value) && value <= maximum;
}

// MAJOR.MINOR, each 0 to 255, as the version word.
bool ReadMajorMinor(const std::string& text, int& word) {
    // Only the first dot splits: "3.18.1" leaves "18.1" as the minor part, which fails the digit
    // check.
    const size_t dot = text.find('.');
    if (dot == std::string::npos) return false;
    unsigned long long major = 0, minor = 0;
    if (!ReadDecimalUpTo(text.substr(0, dot), 255, major) || !ReadDecimalUpTo(text.substr(dot + 1), 255, minor))
        return false;
    // Example: 3.18 gives 3 * 256 + 18 = 786; on any failure `word` is left as it was.
    word = static_cast<int>(major * 256 + minor);
    return true;
}

bool KnownProduct(unsigned long long number) {
    // A number counts only if it is below kProductCount and the product table has a name in its
    // row.
    return number >= 1 && number < kProductCount && !ProductRow(static_cast<int>(number)).name.empty();
}

bool EqualsNoCase(const std::string& text, const char* word) {
    const std::string other(word);
    // Case-insensitive equality; texts of different length are unequal at once.
    return text.size() == other.size() && std::equal(text.begin(), text.end(), other.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Reads and checks the words after "compile" into `arguments`; false with the reason.
bool CheckCompileArguments(const std::vector<std::string>& words, CompileArguments& arguments, std::string& error) {
    if (words.size() < 4 || words.size() > kMaxArguments) {
        error = std::string("usage: ") + kCompileUsage + " (see zbrv compile --help)";
        return false;
    }
    // ParseCompileArguments reads the desktop program's argument list, so the program name and
    // "/compile" are put in front of the words; the type and version fields are set again from the
    // checks below.
    std::vector<std::string> args{"zbrv", "/compile"};
    args.insert(args.end(), words.begin(), words.end());
    arguments = ParseCompileArguments(args);

    const std::string& type = words[2];
    const size_t plus = type.find('+');
    unsigned long long main = 0, alternative = 0;
    // Without a '+', substr(0, npos) takes the whole text and the alternative stays 0; "64+26"
    // gives 64 and 26, while "64+" fails because its empty alternative is not a number.
    if (!ReadDecimalUpTo(type.substr(0, plus), 255, main) || !KnownProduct(main)) {
        error = "device type " + type.substr(0, plus) + " is not a known product number (1 to 97)";
        return false;
    }
    if (plus != std::string::npos && (!ReadDecimalUpTo(type.substr(plus + 1), 255, alternative) ||
                                      (alternative != 0 && !KnownProduct(alternative)))) {
        error = "alternative device type " + type.substr(plus + 1) + " is not a known product number (1 to 97, or 0)";
        return false;
    }
    arguments.deviceType = static_cast<int>(main);
    arguments.altDeviceType = static_cast<int>(alternative);

    const std::string& version = words[3];
    unsigned long long word = 0;
    // MAJOR.MINOR is tried first and stores the word itself, hence the empty branch; text without
    // a dot is a plain version word up to 0xFFFF, and dotted text that is not MAJOR.MINOR is
    // refused.
    if (ReadMajorMinor(version, arguments.version)) {
    } else if (version.find('.') == std::string::npos && ParseNumber(version, word) && word <= 0xFFFF) {
        arguments.version = static_cast<int>(word);
    } else {
        error = "version " + version + " is neither MAJOR.MINOR (each 0 to 255) nor a version word (0 to 65535)";
        return false;
    }

    // The limit applies to the options string as ParseCompileArguments stored it.
    if (arguments.options.size() > kMaxCompileOptions) {
        error = "option string '" + arguments.options + "' has " + std::to_string(arguments.options.size()) +
                " characters; at most " + std::to_string(kMaxCompileOptions) + " are allowed";
        return false;
    }
    const std::string& start = arguments.appStartSelector;
    // An empty selector keeps the default start; the two named ones are matched without regard to
    // case.
    if (!start.empty() && !EqualsNoCase(start, kBootEthAppStart) && !EqualsNoCase(start, kSingleBoardAppStart)) {
        error =
            "application start " + start + " is not " + kBootEthAppStart + ", " + kSingleBoardAppStart + " or empty";
        return false;
    }
    int bootVersion = 0;
    // The boot loader's version is required and checked only when a boot loader image is given;
    // the parsed word is not kept.
    if (!arguments.usbBootHex.empty() && !ReadMajorMinor(arguments.usbBootVersion, bootVersion)) {
        error = "the USB boot loader needs its version as MAJOR.MINOR, not '" + arguments.usbBootVersion + "'";
        return false;
    }
    for (const std::string* input :
         {&arguments.mainImage, &arguments.flash1MergeHex, &arguments.secondaryHex, &arguments.usbBootHex}) {
        std::string reason;
        // The main image must always be readable; the optional inputs only when they are named.
        if ((input == &arguments.mainImage || !input->empty()) && !platform::CanReadFile(*input, reason)) {
            error = "cannot read " + *input + ": " + reason;
            return false;
        }
    }
    return true;
}

}  // namespace

int CmdCompile(const Args& args) {
    const std::vector<std::string>& words = args.Positionals();
    CompileArguments arguments;
    std::string error;
    // Every argument error exits with the usage status before anything is built.
    if (!CheckCompileArguments(words, arguments, error)) {
        std::fprintf(stderr, "zbrv compile: %s\n", error.c_str());
        return kExitUsage;
    }
    std::vector<std::string> shown{"zbrv", "/compile"};
    shown.insert(shown.end(), words.begin(), words.end());
    // Any builder result other than kCompileOk maps to kExitFailed.
    return BuildAndReport(arguments, shown) == kCompileOk ? kExitOk : kExitFailed;
}

// Only the first word is looked at; everything after it is left to CommandLine::Parse in
// RunPlainCompile.
bool IsPlainCompile(const std::vector<std::string>& args) { return !args.empty() && args[0] == "compile"; }

int RunPlainCompile(const std::vector<std::string>& args) {
    CommandLine commandLine;
    // A status returned by Parse ends the run with it; otherwise the parsed command's arguments go
    // to CmdCompile.
    if (auto status = commandLine.Parse(args)) return *status;
    // A terminal UI takes the builder's messages for the length of this call.
    TerminalUi ui(false);
    platform::ScopedUi useUi(ui);
    return CmdCompile(commandLine.CommandArgs());
}

}  // namespace zbrv::cli
