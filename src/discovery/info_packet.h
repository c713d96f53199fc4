// The discovery request (setup request) and the reading of the units' info packets.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/device_info.h"

namespace zbrv {

// Packet types of discovery datagrams (header byte 17).
inline constexpr uint8_t kPacketSetupRequest = 0;   // request; also the type of a normal info packet
inline constexpr uint8_t kPacketProtectedInfo = 8;  // info packet of a password-protected unit

using SetupRequest = std::array<uint8_t, kDatagramHeaderSize>;

// The bare header that asks every unit hearing it for its info packet. With
// `recoverTarget` the target reads 01 FF FF FF FF FF, which units with a broken network
// configuration still answer.
SetupRequest BuildSetupRequest(const std::array<uint8_t, 6>& senderMac, uint32_t passwordCode, bool recoverTarget);

// At least 18 bytes and packet type 0 or 8.
bool IsInfoPacket(const uint8_t* bytes, size_t length);

// The record of an info packet (`IsInfoPacket` holds) sent from `senderText`.
DeviceInfo ParseInfoPacket(const uint8_t* bytes, size_t length, const std::string& senderText);

}  // namespace zbrv
