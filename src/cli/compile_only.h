// What `zbrv` needs to build flash update files on its own.
#pragma once
#include <string>
#include <vector>

namespace zbrv::cli {

// The arguments of `zbrv compile`, as its help shows them.
inline constexpr const char* kCompileUsage =
    "zbrv compile OUTPUT MAIN TYPE[+ALT] VERSION [OPTIONS [MERGE [APP_START [SECONDARY [USB_BOOT "
    "[USB_BOOT_VERSION]]]]]]";
extern const char* const kCompileHelp;

// A command line (without the program name) that is "compile" with its arguments (or its
// help) and no global option: it runs the same in RunPlainCompile as in RunCli.
bool IsPlainCompile(const std::vector<std::string>& args);
int RunPlainCompile(const std::vector<std::string>& args);

}  // namespace zbrv::cli
