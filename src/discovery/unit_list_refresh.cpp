// The refresh sequence: USB units, probed hosts as the scanner's seeds, broadcast scan.
#include "discovery/unit_list_refresh.h"

#include "discovery/host_probe.h"
#include "link/device_info.h"

namespace zbrv {

// Chunks are joined without a separator because each full chunk already ends in ";". Reading stops
// at the first empty value, so a missing "Hosts1" hides "Hosts2".
std::string ReadHostText(platform::Settings& settings) {
    std::string text;
    for (int i = 0; i < 10; ++i) {
        const std::string chunk = settings.GetString(kManualHostsSection, "Hosts" + std::to_string(i), "");
        if (chunk.empty()) break;
        text += chunk;
    }
    return text;
}

std::vector<std::string> HostLines(const std::string& hostText) {
    std::vector<std::string> lines;
    size_t begin = 0;
    // The `<=` test also handles the text after the last ";"; empty text gives one empty segment,
    // which is dropped.
    while (begin <= hostText.size()) {
        size_t end = hostText.find(';', begin);
        if (end == std::string::npos) end = hostText.size();
        std::string line = hostText.substr(begin, end - begin);
        const size_t last = line.find_last_not_of(" \t\r\n\v\f");
        // Only trailing white space is removed: "a; #b ;c  " gives "a", " #b" and "c", since the
        // leading space keeps " #b" from counting as a comment.
        line.erase(last == std::string::npos ? 0 : last + 1);
        // An empty line names no host; the resolver would take it for this computer.
        if (!line.empty() && line[0] != '#') lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

void UnitListRefresh::Status(const std::string& text) {
    if (onStatus) onStatus(text);
}

void UnitListRefresh::Finished() {
    if (onFinished) onFinished();
}

void UnitListRefresh::Run() {
    platform::Settings& settings = platform::CurrentSettings();
    // Results are reset first, so the accessors describe this run only, even when a step is turned
    // off.
    usbUnits_.clear();
    scanStartError_.clear();
    silentHosts_.clear();

    if (settings.GetInt(kManualHostsSection, "ScanUsb", 1) != 0) {
        Status("Searching for USB devices");
        if (listUsbUnits) usbUnits_ = listUsbUnits();
    }

    if (settings.GetInt(kManualHostsSection, "UseList", 0) != 0) {
        std::vector<DeviceInfo> seeds;
        const std::vector<std::string> lines = HostLines(ReadHostText(settings));
        // The scanner's password code is set before any probe is sent.
        SetGlobalPasswordCode(scanner_.ScanPasswordCode());
        if (!lines.empty()) Status("Trying " + lines.front());
        ProbeHosts(lines, probeWaitMs, maxProbesInFlight, [&](size_t index, const HostProbeResult& probe) {
            const std::string& line = lines[index];
            if (!probe.found) {
                Status("Device " + line + " not found");
                silentHosts_.push_back(line);
            } else {
                DeviceInfo unit = probe.unit;
                unit.hostText = line;
                Status("Device " + unit.AddressText() + " (" + unit.ipText + ") found");
                seeds.push_back(std::move(unit));
            }
            // Each probe's result announces the next line, so the status follows list order even
            // though several probes are in flight.
            if (index + 1 < lines.size()) Status("Trying " + lines[index + 1]);
        });
        // Seeds are handed over even when no host answered.
        scanner_.SetSeeds(seeds);
    }

    // Without a broadcast scan, the end is reported here on the calling thread, and the probed
    // seeds are not scanned any further.
    if (settings.GetInt(kManualHostsSection, "DoBroadcast", 1) == 0) {
        Finished();
        return;
    }
    Status("Searching for local Ethernet devices");
    scanner_.SetCallback(onFinished);
    scanner_.SetDropProtected(dropProtected);
    if (!scanner_.StartScan(modeFilter)) {
        // Nobody else would report the end of this refresh.
        scanStartError_ = scanner_.LastError();
        Finished();
    }
}

void UnitListRefresh::RunAndWait() {
    Run();
    scanner_.WaitIdle();
}

}  // namespace zbrv
