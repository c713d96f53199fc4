// The discovery request (setup request) and the reading of the units' info packets.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/device_info.h"

namespace zbrv {

using SetupRequest = DatagramHeader;

// The bare header that asks every unit hearing it for its info packet. With
// `recoverTarget` the target reads 01 FF FF FF FF FF, which units with a broken network
// configuration still answer.
SetupRequest BuildSetupRequest(const MacAddress& senderMac, uint32_t passwordCode, bool recoverTarget);

// At least kShortestAnswer bytes and packet type kPacketInfo or kPacketProtected.
bool IsInfoPacket(const uint8_t* bytes, size_t length);

// The record of an info packet (`IsInfoPacket` holds) sent from `senderText`.
DeviceInfo ParseInfoPacket(const uint8_t* bytes, size_t length, const std::string& senderText);

}  // namespace zbrv
