// Probing listed hosts by unicast: units that a broadcast cannot reach (another subnet,
// a routed network) are asked one by one, or many side by side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/device_info.h"

namespace zbrv {

// Sends the setup request to `hostText` ("name[:port]") with the global password code and
// waits once, up to `waitMs`, for its info packet. With `recoverTarget` the request targets
// 01 FF FF FF FF FF and the record is marked as not reachable by broadcast. True when the
// answer is an info packet with a non-empty info text; otherwise `error` tells why.
[[nodiscard]] bool ProbeHost(const std::string& hostText, DeviceInfo& unit, bool recoverTarget, std::string& error,
                             uint32_t waitMs = 1000);

// What probing one listed host found: the unit when either probe found it.
struct HostProbeResult {
    bool found = false;
    DeviceInfo unit;
};

// Each probe holds one socket while it waits; a long list is probed this many at a time.
inline constexpr size_t kMaxProbesInFlight = 64;

// Probes every host of `hosts` as a refresh does (with the recovery target first, then
// without, each waiting up to `waitMs`), up to `maxInFlight` hosts at once. `onDone` runs
// on the calling thread for each host in the list's order, as soon as that host and every
// one before it are done, so that its reports read as those of one probe after another.
void ProbeHosts(const std::vector<std::string>& hosts, uint32_t waitMs, size_t maxInFlight,
                const std::function<void(size_t index, const HostProbeResult& result)>& onDone);

}  // namespace zbrv
