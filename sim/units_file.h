// The units to emulate: a JSON units file, and the default set behind the demo.
#pragma once
#include <string>
#include <vector>

#include "sim/unit.h"

namespace zbrv::sim {

// Parses a units file's text. On failure `error` says where and what, and `units` is left
// unchanged.
[[nodiscard]] bool ParseUnitsFile(const std::string& text, std::vector<UnitSpec>& units, std::string& error);
[[nodiscard]] bool LoadUnitsFile(const std::string& path, std::vector<UnitSpec>& units, std::string& error);

// The format of the units file, as `zbrv-unitsim --help` prints it.
const char* UnitsFileHelp();

// A small set: one LAN unit of every layout preset (some protected, scrambled, master) and
// USB units for in-process use.
std::vector<UnitSpec> DefaultUnits();

}  // namespace zbrv::sim
