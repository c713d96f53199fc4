// A refresh from listed hosts that do not answer: 1, 10 and 100 of them. The hosts are
// loopback addresses (127.0.0.x) on a port that nothing there listens on, so every probe
// waits out its time. Prints the time of each against the single host's, the last line
// being that of 100 hosts.
#include <chrono>
#include <cstdio>
#include <string>

#include "discovery/device_scanner.h"
#include "discovery/unit_list_refresh.h"
#include "platform/settings.h"
#include "platform/udp_socket.h"
#include "round_trip.h"

namespace {

using namespace zbrv;

double RefreshSeconds(int hosts, uint16_t port) {
    std::string list;
    for (int i = 0; i < hosts; ++i)
        list += (list.empty() ? "" : ";") + std::string("127.0.") + std::to_string(1 + i / 200) + "." +
                std::to_string(20 + i % 200) + ":" + std::to_string(port);
    platform::MemorySettings settings;
    platform::ScopedSettings useSettings(settings);
    settings.SetInt(kManualHostsSection, "ScanUsb", 0);
    settings.SetInt(kManualHostsSection, "DoBroadcast", 0);
    settings.SetInt(kManualHostsSection, "UseList", 1);
    settings.SetString(kManualHostsSection, "Hosts0", list);
    DeviceScanner scanner;
    UnitListRefresh refresh(scanner);
    const auto start = std::chrono::steady_clock::now();
    refresh.RunAndWait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (scanner.HasUnits()) std::fprintf(stderr, "a dead host answered?\n");
    return seconds;
}

}  // namespace

int main() {
    platform::SetBroadcastAllowed(false);
    // Holds a port on 127.0.0.1 only: on every other loopback address nothing listens on it.
    platform::UdpSocket holder;
    if (!holder.Open() || !holder.Bind(0x7F000001, 0)) {
        std::fprintf(stderr, "Can't reserve a port on loopback.\n");
        return 1;
    }
    const uint16_t port = holder.LocalPort();
    const double one = RefreshSeconds(1, port);
    const double ten = RefreshSeconds(10, port);
    const double hundred = RefreshSeconds(100, port);
    std::printf("refresh with 1 dead listed host:    %.2f s\n", one);
    std::printf("refresh with 10 dead listed hosts:  %.2f s (ratio 10/1: %.2f)\n", ten, ten / one);
    std::printf("refresh with 100 dead listed hosts: %.2f s (ratio 100/1: %.2f)\n", hundred, hundred / one);
    bench::PrintRatio(hundred / one);
    return 0;
}
