// The zbrv command line: global options, subcommand dispatch, exit statuses.
#pragma once
#include <string>
#include <vector>

namespace zbrv::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs one command line (without the program name) and returns its exit status.
int RunCli(const std::vector<std::string>& args);
// Whether this program runs the command of that name (every command the definition has).
bool CanRun(const std::string& command);

}  // namespace zbrv::cli
