// State files of zbrv apply: any text is either refused with "FILE:LINE: reason" or read
// into entries that each set at least one field, and choosing units by them never fails.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "cli/apply_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zbrv;
    const std::string text(reinterpret_cast<const char*>(data), size);
    cli::ApplyState state;
    std::string error;
    if (!cli::ParseApplyState(text, "state.yaml", state, error)) {
        if (error.rfind("state.yaml:", 0) != 0 || error.size() < 13) __builtin_trap();
        return 0;
    }
    DeviceInfo open;
    open.ipText = "127.0.0.2";
    open.SetInfoText("PRODUCT:64;GROUP:1,7;SYSNAME:Studio 1");
    DeviceInfo locked = open;
    locked.isProtected = true;
    for (const cli::StateEntry& entry : state.entries)
        if (entry.assignments.empty() || entry.line < 1) __builtin_trap();
    for (const DeviceInfo* unit : {&open, &locked}) {
        std::set<std::string> paths;
        for (const cli::Assignment& a : cli::AssignmentsFor(state, *unit))
            if (!paths.insert(a.part.Path()).second) __builtin_trap();
    }
    return 0;
}
