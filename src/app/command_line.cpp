// Start-up decisions taken from the command line, kept apart from the window code so the
// batch paths run without a display.
#include "app/command_line.h"

namespace zbrv::app {

StartCommand ParseCommandLine(const std::vector<std::string>& args) {
    if (args.size() <= 1) return {};
    // Options of our own for running against the simulator; they never reach a real unit.
    if (args.size() == 2 && args[1] == "--demo") return {StartMode::Demo, {}};
    if (args.size() == 3 && args[1] == "--screenshots") return {StartMode::Screenshots, args[2]};
    return {StartMode::Batch, {}};
}

}  // namespace zbrv::app
