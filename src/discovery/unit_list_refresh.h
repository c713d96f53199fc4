// The refresh of the list of configurable units, shared by the Connection page and the
// `zbrv scan` command: USB listing, the listed hosts of the "Manual Hosts" settings, then
// the broadcast scan of the scanner.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "discovery/device_scanner.h"
#include "discovery/host_probe.h"
#include "platform/settings.h"

namespace zbrv {

inline constexpr const char* kManualHostsSection = "Manual Hosts";
// The mode bytes a refresh lists: every mode but master (1) and PC (4).
inline const std::vector<uint8_t> kConnectionModeFilter{2, 9, 5, 6, 3, 8, 7, 0};

// The listed host text as a refresh reads it: "Hosts0" and the following "Hosts%i" while
// they are not empty, at most 10 values, joined.
std::string ReadHostText(platform::Settings& settings);
// The host lines to probe: split at ";", trailing white space removed, comment lines
// ("#...") and empty lines left out.
std::vector<std::string> HostLines(const std::string& hostText);

class UnitListRefresh {
public:
    explicit UnitListRefresh(DeviceScanner& scanner) : scanner_(scanner) {}

    // One text per USB unit: product, tab, mode text, tab, device name.
    std::function<std::vector<std::string>()> listUsbUnits;
    // Each status line ("Searching for USB devices", "Trying host", ...).
    std::function<void(const std::string&)> onStatus;
    // The list is complete: called on the scan thread after a broadcast scan (the scanner
    // keeps a copy), else on the thread that ran Run().
    std::function<void()> onFinished;
    // Wait of each host probe, and how many listed hosts are probed at once.
    uint32_t probeWaitMs = 1000;
    size_t maxProbesInFlight = kMaxProbesInFlight;
    // The broadcast scan leaves out units that answer as password protected (the
    // Connection page's list); `zbrv scan --protected` lists them.
    bool dropProtected = true;
    // The mode bytes the broadcast scan lists (empty: every mode). The Connection page
    // leaves out masters and PCs; the command line chooses its own.
    std::vector<uint8_t> modeFilter = kConnectionModeFilter;

    // The refresh worker's body, reading the settings store in use. Returns once the
    // broadcast scan has started (or at once when there is none).
    void Run();
    // Run(), then wait until the scan has ended (command line).
    void RunAndWait();

    // The USB texts of the last Run(); empty when USB listing is off.
    const std::vector<std::string>& UsbUnits() const { return usbUnits_; }
    // The scan could not start; the list holds the seeds only.
    const std::string& ScanStartError() const { return scanStartError_; }
    // The listed host lines of the last Run() that answered neither probe, in list order.
    const std::vector<std::string>& SilentHosts() const { return silentHosts_; }

private:
    void Status(const std::string& text);
    void Finished();

    DeviceScanner& scanner_;
    std::vector<std::string> usbUnits_;
    std::string scanStartError_;
    std::vector<std::string> silentHosts_;
};

}  // namespace zbrv
