// The compile subcommand: the desktop program's "/compile" on the terminal. It needs
// neither the settings store nor a unit, so `zbrv` runs it without starting the rest of
// the command line (compile_only.h).
#include "cli/cli_app.h"
#include "cli/compile_only.h"
#include "cli/context.h"
#include "cli/terminal_ui.h"
#include "firmware/tcf_builder.h"

#include <algorithm>

namespace zbrv::cli {

bool WantsHelp(const std::vector<std::string>& words) {
    return std::find(words.begin(), words.end(), "--help") != words.end() ||
           std::find(words.begin(), words.end(), "-h") != words.end();
}

bool AssumesYes(const std::vector<std::string>& words) {
    return std::find(words.begin(), words.end(), "--yes") != words.end();
}

int CmdCompile(const std::vector<std::string>& words) {
    std::vector<std::string> args{"zbrv", "/compile"};
    args.insert(args.end(), words.begin(), words.end());
    return RunCompileCommand(args) == 0 ? kExitOk : kExitFailed;
}

bool IsPlainCompile(const std::vector<std::string>& args) {
    if (args.empty() || args[0] != "compile") return false;
    const std::vector<std::string> words(args.begin() + 1, args.end());
    return !WantsHelp(words);
}

int RunPlainCompile(const std::vector<std::string>& args) {
    const std::vector<std::string> words(args.begin() + 1, args.end());
    TerminalUi ui(AssumesYes(words));
    platform::ScopedUi useUi(ui);
    return CmdCompile(words);
}

}  // namespace zbrv::cli
