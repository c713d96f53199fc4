// Setup request layout and info packet reading.
#include "discovery/info_packet.h"

namespace zbrv {

SetupRequest BuildSetupRequest(const MacAddress& senderMac, uint32_t passwordCode, bool recoverTarget) {
    // The two requests differ only in their target: kRecoveryTarget or kAnyUnit.
    return BuildHeader(kPacketInfo, senderMac, passwordCode, recoverTarget ? kRecoveryTarget : kAnyUnit);
}

bool IsInfoPacket(const uint8_t* bytes, size_t length) {
    // The null and length checks come first, so PacketTypeOf is only read from a buffer of at
    // least kShortestAnswer bytes.
    return bytes != nullptr && length >= kShortestAnswer &&
           (PacketTypeOf(bytes) == kPacketInfo || PacketTypeOf(bytes) == kPacketProtected);
}

DeviceInfo ParseInfoPacket(const uint8_t* bytes, size_t length, const std::string& senderText) {
    DeviceInfo unit;
    unit.ParseAnswer(bytes, length);
    unit.ipText = senderText;
    // Input shorter than kShortestAnswer leaves isProtected false.
    unit.isProtected = length >= kShortestAnswer && PacketTypeOf(bytes) == kPacketProtected;
    return unit;
}

}  // namespace zbrv
