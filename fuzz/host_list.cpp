// The listed hosts of the scan options, as typed into the dialog: the port rule, the lines
// kept, the chunks in the settings and both ways of reading them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "discovery/scan_options.h"
#include "discovery/unit_list_refresh.h"
#include "platform/settings.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zbrv;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    Check(CheckHostPorts(text, error) == error.empty());

    ScanOptions options;
    options.useList = true;
    options.hostText = text;
    platform::MemorySettings settings;
    StoreScanOptions(settings, options);
    const std::vector<std::string> lines = CleanHostLines(text);

    // Lines without the separator, in at most the ten chunks a reader takes, come back as
    // they were stored.
    bool plain = settings.Keys("Manual Hosts").size() <= 3 + 10;
    for (const std::string& line : lines) plain = plain && line.find(';') == std::string::npos;
    if (!plain) return 0;
    Check(ReadHostListForDialog(settings) == lines);
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
    Check(LoadScanOptions(settings, false).hostText == joined);
    std::vector<std::string> probed;
    for (const std::string& line : lines)
        if (line[0] != '#') probed.push_back(line);
    Check(HostLines(ReadHostText(settings)) == probed);
    return 0;
}
