// The UDP datagram that every request to a unit and every answer from it is: the 22-byte
// header, the packet types it carries, and where requests and answers keep their payload.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/frame_trace.h"

namespace zbrv {

inline constexpr size_t kMacSize = 6;
using MacAddress = std::array<uint8_t, kMacSize>;

// ---------------------------------------------------------------------------------------
// Header

inline constexpr size_t kDatagramHeaderSize = 22;

inline constexpr size_t kHeaderLengthAt = 0;   // u16, the header length (22)
inline constexpr size_t kHeaderFormatAt = 2;   // always kHeaderFormat
inline constexpr size_t kSenderMacAt = 3;      // kMacSize bytes
inline constexpr size_t kSenderModeAt = 9;     // the sender's mode byte
inline constexpr size_t kAddressingAt = 10;    // kAddressedToTarget or kNotAddressed
inline constexpr size_t kTargetMacAt = 11;     // kMacSize bytes
inline constexpr size_t kPacketTypeAt = 17;    // one of the packet types below
inline constexpr size_t kPasswordCodeAt = 18;  // u32, the password code (0: none)

static_assert(kHeaderFormatAt == kHeaderLengthAt + 2);
static_assert(kSenderMacAt == kHeaderFormatAt + 1);
static_assert(kSenderModeAt == kSenderMacAt + kMacSize);
static_assert(kAddressingAt == kSenderModeAt + 1);
static_assert(kTargetMacAt == kAddressingAt + 1);
static_assert(kPacketTypeAt == kTargetMacAt + kMacSize);
static_assert(kPasswordCodeAt == kPacketTypeAt + 1);
static_assert(kDatagramHeaderSize == kPasswordCodeAt + 4);

inline constexpr uint8_t kHeaderFormat = 2;
// The sender mode byte of a PC running the configurator.
inline constexpr uint8_t kModePc = 4;
inline constexpr uint8_t kAddressedToTarget = 0;
inline constexpr uint8_t kNotAddressed = 0xFF;

// An answer counts as an info packet, and carries a header worth reading, only when it
// reaches the packet type.
inline constexpr size_t kShortestAnswer = kPacketTypeAt + 1;

// ---------------------------------------------------------------------------------------
// Packet types (header byte 17)

// The info request (a bare header), and the type of a unit's ordinary answers: info
// packets, records, control results and command frames all come back with it.
inline constexpr uint8_t kPacketInfo = 0;
inline constexpr uint8_t kPacketText = 1;         // text command ("Group:", "Password:"), not answered
inline constexpr uint8_t kPacketAcknowledge = 3;  // the answer to a parameter write or a profile request
inline constexpr uint8_t kPacketControl = 4;      // control request and special command: a code, then its payload
inline constexpr uint8_t kPacketRecord = 5;       // record read, parameter write, profile load and store
inline constexpr uint8_t kPacketStatus = 6;       // status record read
inline constexpr uint8_t kPacketProtected = 8;    // the answer of a unit whose password the request did not carry
inline constexpr uint8_t kPacketCommand = 10;     // a command frame (a reserved byte, then the frame)

// The frame trace masks the password code and the texts of text commands by these places.
static_assert(platform::kTracedPacketTypeAt == kPacketTypeAt);
static_assert(platform::kTracedPasswordCodeAt == kPasswordCodeAt);
static_assert(platform::kTracedTextAt == kDatagramHeaderSize);
static_assert(platform::kTracedTextPacket == kPacketText);

// ---------------------------------------------------------------------------------------
// Payload, behind the header

// Requests: the request code (record request, control request, special command), then
// its data. Answers: the kind byte of a record answer, the acknowledge byte, the echoed
// control code or the reserved byte of a command frame, then the record, the status,
// the u32 result or the frame.
inline constexpr size_t kPayloadCodeAt = kDatagramHeaderSize;
inline constexpr size_t kPayloadDataAt = kPayloadCodeAt + 1;

// Record request codes (byte 22 of a kPacketRecord request).
inline constexpr uint8_t kRecordRead = 0;
inline constexpr uint8_t kParameterWrite = 2;
inline constexpr uint8_t kProfileLoad = 4;
inline constexpr uint8_t kProfileStore = 5;

// A parameter write carries one or more items: u16 record offset, u8 length, the data.
inline constexpr size_t kItemLengthAt = 2;
inline constexpr size_t kItemDataAt = 3;

// A command frame behind the reserved byte: its length byte, its letter and the sub-command.
// The answer frame sits at the same place, with the letter in lower case (or kUnknownCommand
// followed by the request's length byte, letter and sub-command) and the echoed sub-command.
inline constexpr size_t kFrameLengthAt = kPayloadDataAt;
inline constexpr size_t kFrameLetterAt = kFrameLengthAt + 1;
inline constexpr size_t kFrameSubAt = kFrameLetterAt + 1;
inline constexpr uint8_t kUnknownCommand = 'u';
// The sub-command echo carries flags above these bits.
inline constexpr uint8_t kSubEchoMask = 0x3F;
// The letter an answer carries for a command's letter: the same in lower case (ASCII, not
// the user's locale).
constexpr uint8_t AnswerLetter(uint8_t commandLetter) {
    return commandLetter >= 'A' && commandLetter <= 'Z' ? static_cast<uint8_t>(commandLetter + ('a' - 'A'))
                                                        : commandLetter;
}

// Kind byte of a record or status answer.
inline constexpr uint8_t kKindNone = 0;
inline constexpr uint8_t kKindRecord = 1;  // the record follows
// Acknowledge byte of a kPacketAcknowledge answer; a status byte follows it.
inline constexpr uint8_t kAcknowledged = kPacketAcknowledge;
inline constexpr uint8_t kRefused = 0xFF;
// A control answer: the echoed code and a u32 result.
inline constexpr size_t kControlAnswerLength = 5;

// ---------------------------------------------------------------------------------------
// Building a header

// Bytes 10..16: to one unit's MAC, to no particular unit, or to the recovery target that
// units with a broken network configuration still answer.
struct DatagramTarget {
    uint8_t addressing = kNotAddressed;
    MacAddress mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};
inline constexpr DatagramTarget kAnyUnit{};
inline constexpr DatagramTarget kRecoveryTarget{kNotAddressed, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
constexpr DatagramTarget UnitTarget(const MacAddress& mac) { return {kAddressedToTarget, mac}; }

using DatagramHeader = std::array<uint8_t, kDatagramHeaderSize>;

// The header of a datagram from `senderMac`; every value comes from the caller.
constexpr DatagramHeader BuildHeader(uint8_t packetType, const MacAddress& senderMac, uint32_t passwordCode,
                                     const DatagramTarget& target, uint8_t senderMode = kModePc) {
    DatagramHeader header{};
    header[kHeaderLengthAt] = static_cast<uint8_t>(kDatagramHeaderSize);
    header[kHeaderLengthAt + 1] = static_cast<uint8_t>(kDatagramHeaderSize >> 8);
    header[kHeaderFormatAt] = kHeaderFormat;
    for (size_t i = 0; i < senderMac.size(); ++i) header[kSenderMacAt + i] = senderMac[i];
    header[kSenderModeAt] = senderMode;
    header[kAddressingAt] = target.addressing;
    for (size_t i = 0; i < target.mac.size(); ++i) header[kTargetMacAt + i] = target.mac[i];
    header[kPacketTypeAt] = packetType;
    for (size_t i = 0; i < 4; ++i) header[kPasswordCodeAt + i] = static_cast<uint8_t>(passwordCode >> (8 * i));
    return header;
}

// Reading a received datagram's header (at least kShortestAnswer bytes for the type).
constexpr uint8_t PacketTypeOf(const uint8_t* datagram) { return datagram[kPacketTypeAt]; }
constexpr MacAddress SenderMacOf(const uint8_t* datagram) {
    MacAddress mac{};
    for (size_t i = 0; i < mac.size(); ++i) mac[i] = datagram[kSenderMacAt + i];
    return mac;
}
constexpr uint32_t PasswordCodeOf(const uint8_t* datagram) {
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) code |= static_cast<uint32_t>(datagram[kPasswordCodeAt + i]) << (8 * i);
    return code;
}

}  // namespace zbrv
