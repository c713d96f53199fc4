// Info packets and unit records as the discovery tests need them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/info_packet.h"
#include "link/device_info.h"

namespace zbrv::test {

using Mac = std::array<uint8_t, 6>;

// An info packet with a 22-byte header.
inline std::vector<uint8_t> InfoAnswer(const Mac& mac, uint8_t mode, std::string_view text,
                                       uint8_t type = kPacketInfo) {
    const DatagramHeader header = BuildHeader(type, mac, 0, UnitTarget({}), mode);
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The record the scan makes of such an answer from `sender`.
inline DeviceInfo Unit(const Mac& mac, uint8_t mode, std::string_view text, const std::string& sender = "10.0.0.1",
                       uint8_t type = kPacketInfo) {
    const std::vector<uint8_t> bytes = InfoAnswer(mac, mode, text, type);
    return ParseInfoPacket(bytes.data(), bytes.size(), sender);
}

inline Mac MacOf(uint8_t last) { return {0x00, 0x20, 0x4A, 0x10, 0x00, last}; }

}  // namespace zbrv::test
