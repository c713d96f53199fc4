// What the program's command line asks for: the interactive configurator, a batch command
// ("/compile", "/mkparfile" and everything not understood, all answered by the firmware
// library's command runner), or one of our own simulator runs.
#pragma once
#include <string>
#include <vector>

namespace zbrv::app {

enum class StartMode {
    Interactive,  // no arguments
    Batch,        // handed to RunCompileCommand: builds a file or shows why not, no window
    Demo,         // "--demo": the configurator against built-in simulated units
    Screenshots,  // "--screenshots DIR": pictures of the main views against the simulator
};

struct StartCommand {
    StartMode mode = StartMode::Interactive;
    std::string folder;  // Screenshots: where the pictures go
};

// `args` includes the program name as element 0.
StartCommand ParseCommandLine(const std::vector<std::string>& args);

}  // namespace zbrv::app
