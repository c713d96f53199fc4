// Setup request layout and info packet reading.
#include "discovery/info_packet.h"

#include <algorithm>

namespace zbrv {

namespace {
// The sender's mode in requests: a PC running the configurator.
constexpr uint8_t kSenderModePc = 4;
}  // namespace

SetupRequest BuildSetupRequest(const std::array<uint8_t, 6>& senderMac, uint32_t passwordCode, bool recoverTarget) {
    SetupRequest request{};
    request[0] = static_cast<uint8_t>(kDatagramHeaderSize);
    request[1] = 0;
    request[2] = 2;
    std::copy(senderMac.begin(), senderMac.end(), request.begin() + 3);
    request[9] = kSenderModePc;
    request[10] = 0xFF;
    std::fill(request.begin() + 11, request.begin() + 17, 0xFF);
    if (recoverTarget) request[11] = 0x01;
    request[17] = kPacketSetupRequest;
    for (int i = 0; i < 4; ++i) request[18 + i] = static_cast<uint8_t>(passwordCode >> (8 * i));
    return request;
}

bool IsInfoPacket(const uint8_t* bytes, size_t length) {
    return bytes != nullptr && length >= 18 && (bytes[17] == kPacketSetupRequest || bytes[17] == kPacketProtectedInfo);
}

DeviceInfo ParseInfoPacket(const uint8_t* bytes, size_t length, const std::string& senderText) {
    DeviceInfo unit;
    unit.ParseAnswer(bytes, length);
    unit.ipText = senderText;
    unit.isProtected = length >= 18 && bytes[17] == kPacketProtectedInfo;
    return unit;
}

}  // namespace zbrv
