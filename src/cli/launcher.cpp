// zbrv: builds flash update files itself and hands every other command to zbrv-commands.
// Building a file needs neither Qt nor the USB and SSH libraries; this program does not
// load them, so a build script's many `zbrv compile` runs start as fast as a plain tool.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/compile_only.h"

namespace {

// zbrv-commands beside this program (the build tree), else where the package puts it.
std::string CommandsProgram() {
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "zbrv-commands";
    std::string dir(self, static_cast<size_t>(length));
    dir = dir.substr(0, dir.find_last_of('/'));
    for (const std::string& candidate : {dir + "/zbrv-commands", dir + "/" ZBRV_COMMANDS_FROM_BIN "/zbrv-commands"})
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    return "zbrv-commands";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (zbrv::cli::IsPlainCompile(args)) return zbrv::cli::RunPlainCompile(args);
    std::string program = CommandsProgram();
    std::vector<char*> commandArgs(argv, argv + argc + 1);
    commandArgs[0] = program.data();
    execvp(program.c_str(), commandArgs.data());
    std::fprintf(stderr, "zbrv: cannot start %s\n", program.c_str());
    return zbrv::cli::kExitFailed;
}
