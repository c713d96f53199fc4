// What the program's command line asks for: the interactive configurator (with a file to
// open, and the toolkit's own options such as -platform or -style passed on), a batch
// command ("/compile", "/mkparfile" and everything not understood, all answered by the
// firmware library's command runner), or one of our own: help, version, simulator runs.
#pragma once
#include <string>
#include <vector>

namespace zbrv::app {

enum class StartMode {
    Interactive,  // no arguments, or a configuration or flash update file to open
    Batch,        // handed to RunCompileCommand: builds a file or shows why not, no window
    Help,         // "--help": the usage text on standard output
    Version,      // "--version"
    Demo,         // "--demo": the configurator against built-in simulated units
    Screenshots,  // "--screenshots DIR [--units FILE]": pictures against the simulator
};

struct StartCommand {
    StartMode mode = StartMode::Interactive;
    std::string folder;  // Screenshots: where the pictures go
    std::string units;   // Screenshots: a units file; empty for the main views of the demo
    std::string file;    // Interactive: a configuration (.tci) or flash update file (.tcf)
};

// `args` includes the program name as element 0.
StartCommand ParseCommandLine(const std::vector<std::string>& args);

// A configuration file, by its name: the ones a file manager hands over.
bool IsConfigurationFileName(const std::string& path);
// A flash update file, by its name.
bool IsFlashUpdateFileName(const std::string& path);

// What "--help" prints.
std::string UsageText();
// What "--version" prints: the About box's line.
std::string VersionLine();

}  // namespace zbrv::app
