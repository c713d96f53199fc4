// Probing one listed host by unicast: units that a broadcast cannot reach (another subnet,
// a routed network) are asked one by one.
#pragma once
#include <cstdint>
#include <string>

#include "link/device_info.h"

namespace zbrv {

// Sends the setup request to `hostText` ("name[:port]") with the global password code and
// waits once, up to `waitMs`, for its info packet. With `recoverTarget` the request targets
// 01 FF FF FF FF FF and the record is marked as not reachable by broadcast. True when the
// answer is an info packet with a non-empty info text; otherwise `error` tells why.
[[nodiscard]] bool ProbeHost(const std::string& hostText, DeviceInfo& unit, bool recoverTarget, std::string& error,
                             uint32_t waitMs = 1000);

}  // namespace zbrv
