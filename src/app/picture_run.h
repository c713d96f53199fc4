// Pictures of the configurator against simulated units: the main views of the demo, or
// every page of every unit of a units file.
#pragma once
#include <string>
#include <vector>

#include "sim/unit.h"

namespace zbrv::app {

// PNG files into `folder`: without `unitsPath` the main views against the demo units;
// with it one folder per unit of that file, one picture per page (see the usage text).
// Returns the process exit status.
int RunScreenshots(const std::string& folder, const std::string& unitsPath = {});

// Folder names for the units of a file, in order: the label in lower case with every run
// of other characters than a-z and 0-9 made one "-" (at most 40 characters); the MAC as
// 12 hex digits for a unit without one, and behind a label that another unit already gave.
std::vector<std::string> PictureLabels(const std::vector<sim::UnitSpec>& units);

}  // namespace zbrv::app
