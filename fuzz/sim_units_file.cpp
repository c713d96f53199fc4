// Arbitrary text as a units file: refused with a message or read into units that pass
// their own checks; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/units_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zbrv::sim;
    std::vector<UnitSpec> units;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!ParseUnitsFile(text, units, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const UnitSpec& unitSpec : units) {
        if (!CheckUnitSpec(unitSpec, error)) std::abort();
        Unit unit(unitSpec);
        (void)unit.InfoText();
    }
    return 0;
}
