// Start-up decisions taken from the command line, kept apart from the window code so the
// batch paths run without a display.
#include "app/command_line.h"

#include "app/qt_ui_hooks.h"

namespace zbrv::app {

StartCommand ParseCommandLine(const std::vector<std::string>& args) {
    if (args.size() <= 1) return {};
    // Options of our own; the simulator runs never reach a real unit.
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) return {StartMode::Help, {}, {}};
    if (args.size() == 2 && args[1] == "--version") return {StartMode::Version, {}, {}};
    if (args.size() == 2 && args[1] == "--demo") return {StartMode::Demo, {}, {}};
    if (args.size() == 3 && args[1] == "--screenshots") return {StartMode::Screenshots, args[2], {}};
    if (args.size() == 5 && args[1] == "--screenshots" && args[3] == "--units")
        return {StartMode::Screenshots, args[2], args[4]};
    if (args.size() == 5 && args[1] == "--units" && args[3] == "--screenshots")
        return {StartMode::Screenshots, args[4], args[2]};
    return {StartMode::Batch, {}, {}};
}

std::string UsageText() {
    return R"(Usage: zbrv-config [OPTION]
       zbrv-config /compile ARGS...
Configurator for ZB/RV time equipment over USB and UDP port 8051. Without arguments it
opens the main window; "/compile" builds a flash update file without a window.

  --demo                 the configurator against simulated units only (USB units in
                         process, LAN units on 127.0.0.2 and up); never broadcasts
  --screenshots DIR      pictures of the main views against the demo units, as PNG files
  --screenshots DIR --units FILE
                         connects to every unit of FILE in turn (USB units in process,
                         LAN units on 127.0.0.x) and writes one PNG per page into
                         DIR/LABEL/. LABEL is the unit's "label" in lower case, every run
                         of other characters than a-z and 0-9 made one "-" (at most 40
                         characters); a unit without one, or whose label another unit
                         already gave, is named (or followed) by its MAC as 12 hex digits.
                         Prints per unit
                           unit LABEL: product P, firmware F, source S; planned: CLASSES
                           missing: CLASSES
                         (the planned page classes without a page; nothing after the colon
                         when none) and exits 1 when a unit cannot be connected or a
                         planned page is missing. Every unit is offered all functions
                         unless its "setup" sets the function masks. FILE is a units file
                         as `zbrv-unitsim --help` describes it.
  --help                 this text
  --version              the program's version
)";
}

std::string VersionLine() { return std::string(kApplicationTitle) + " Version " + ZBRV_VERSION_TEXT; }

}  // namespace zbrv::app
