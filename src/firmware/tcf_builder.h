// Building flash update files from Intel HEX and binary images: the batch command
// "/compile" of the program and of the command-line tool.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace zbrv {

// The arguments of "/compile", by their positions on the command line.
struct CompileArguments {
    std::string outputPath;        // 2: the flash update file to create
    std::string mainImage;         // 3: HEX file, or the binary application of a single-board unit
    int deviceType = 0;            // 4: "%d+%d", first number
    int altDeviceType = 0;         //    second number (0 when absent)
    int version = 0;               // 5: high byte major, low byte minor
    std::string options;           // 6: at most 15 characters, stored upper-case
    std::string flash1MergeHex;    // 7: second FLASH1 HEX file
    std::string appStartSelector;  // 8: "", "Boot_Eth_X" or "raspi" (any case)
    std::string secondaryHex;      // 9: secondary-processor HEX file
    std::string usbBootHex;        // 10: USB boot loader HEX file
    std::string usbBootVersion;    // 11: "%d.%d"
};

// Reads positions 2 to 11 of a "/compile" command line (position 0 is the program name,
// missing positions are empty).
CompileArguments ParseCompileArguments(const std::vector<std::string>& args);

// Builds the file. Returns the collected error text; empty means the file was written.
// The output file appears (by rename from a temporary file beside it) only when every
// check passed.
std::string ComposeFlashUpdateFile(const CompileArguments& arguments);

// Exit statuses of RunCompileCommand.
inline constexpr int kCompileOk = 0;
inline constexpr int kCompileFailed = 1;
inline constexpr int kCompileInvalidCommand = 2;

// Builds the file and shows the error text, if any, as "/compile" does: a warning box
// titled "ZB/RV Config " + args[1] listing args[2..]. kCompileOk or kCompileFailed.
int BuildAndReport(const CompileArguments& arguments, const std::vector<std::string>& args);

// The application start selectors position 8 takes (compared without regard to case),
// besides the empty text.
inline constexpr const char* kBootEthAppStart = "Boot_Eth_X";
inline constexpr const char* kSingleBoardAppStart = "raspi";
// The longest option string a file holds.
inline constexpr size_t kMaxCompileOptions = 15;

// Runs a batch command line (args[0] the program name, args[1] the command word, compared
// without regard to case): "/compile" with at least five further arguments builds a file
// and shows the error text, if any, in a warning box titled "ZB/RV Config " + args[1];
// "/mkparfile" with at least one further argument is refused; anything else shows
// "Invalid command line". Messages go to platform::CurrentUi().
int RunCompileCommand(const std::vector<std::string>& args);

}  // namespace zbrv
