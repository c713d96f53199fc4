// What `zbrv` needs to build flash update files on its own, and the word tests the whole
// command line shares with it.
#pragma once
#include <string>
#include <vector>

namespace zbrv::cli {

// Whether the words ask for a command's help ("--help" or "-h").
bool WantsHelp(const std::vector<std::string>& words);
// Whether the words accept every question ("--yes").
bool AssumesYes(const std::vector<std::string>& words);

// A command line (without the program name) that is "compile" with its arguments and no
// global option or help request: it runs the same in RunPlainCompile as in RunCli.
bool IsPlainCompile(const std::vector<std::string>& args);
int RunPlainCompile(const std::vector<std::string>& args);

}  // namespace zbrv::cli
