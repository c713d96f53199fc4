// The Ethernet port: UDP datagrams to and from units on port 8051, the 22-byte datagram
// header, and one request/answer exchange with retries. Discovery uses the same sockets.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/device_info.h"
#include "platform/udp_socket.h"

namespace zbrv {

inline constexpr uint16_t kUnitPort = 8051;
// Every receive goes into a buffer of this size; a longer datagram is cut to it.
inline constexpr size_t kDatagramBufferSize = 1500;
// At most this many answer bytes (from the end of the header on) reach the caller.
inline constexpr size_t kMaxAnswerBytes = 1478;
static_assert(kMaxAnswerBytes == kDatagramBufferSize - kDatagramHeaderSize);

// Exchange takes an answer of packet type kPacketInfo always, and one of another type only
// when its first payload byte equals the expected type; these two values say more.
inline constexpr uint8_t kAcceptAnyAnswer = 11;  // whatever arrives first
// Control requests and special commands: the unit answers them with packet type kPacketInfo.
inline constexpr uint8_t kExpectControlAnswer = 255;

// Left by a request that a protected unit refused: it answered with the protected packet
// type, or its info answer already refused the password code the request would carry.
// The refusal is the first line; the second says what the operator of the desktop program
// does about it (the command line puts its own words in its place).
inline constexpr std::string_view kProtectedUnitRefusal = "The unit is password protected.";
inline constexpr std::string_view kProtectedUnitAdvice =
    "Enter its password in the field \"Password\" of the Connection page, refresh the list and configure the unit "
    "again.";
inline const std::string kProtectedUnitText =
    std::string(kProtectedUnitRefusal) + "\n" + std::string(kProtectedUnitAdvice);
// Whether `info` refused, in its info answer, the password code that requests now carry:
// a unit may ignore such requests instead of answering, so they are not sent.
bool RefusesCurrentPasswordCode(const DeviceInfo& info);

// Where a datagram to `unit` goes (null: to no particular unit). `sameSubnet`: the unit's
// address lies in the subnet of the host's first adapter.
DatagramTarget TargetOf(const DeviceInfo* unit, bool sameSubnet);
// A datagram, so far only its header, from this host to `unit` (null: to no particular
// unit) with the global password code. The host's adapters are listed once for it.
std::vector<uint8_t> DatagramTo(const DeviceInfo* unit, uint8_t packetType);
// The same, always addressed to the unit's MAC (command frames and text commands).
std::vector<uint8_t> DatagramAddressedTo(const DeviceInfo& unit, uint8_t packetType);
// Only its header, for a caller that builds the datagram in a buffer of its own.
DatagramHeader HeaderAddressedTo(const DeviceInfo& unit, uint8_t packetType);

// True when `ipText` (a dotted address, optionally ending in ":port") lies in the subnet of
// the host's first adapter. A loopback address always counts as the same subnet, so a
// unit on loopback is reached by unicast and never by broadcast.
bool SameSubnet(const std::string& ipText);
// The hardware address of the host's first adapter; zeros when there is none.
void LocalMac(uint8_t out[6]);

// The socket error number as the units' tools report it (the Windows numbering).
long SocketErrorNumber(int posixError);

// True when `answer` can be the unit's answer to `request` (both whole datagrams): a
// control request's answer echoes its code, a command frame's answer its letter (in lower
// case, or the unknown-command letter) and sub-command. Other requests carry no echo.
bool AnswerEchoes(const uint8_t* request, size_t requestLength, const uint8_t* answer, size_t answerLength);

// The sockets towards units. They live as long as the channel: the datagram sockets open at
// the first unicast sends, the adapter sockets at the first broadcast, and all stay open for
// the exchanges that follow. A unit's answer carries nothing that names its request, so the
// channel keeps a late answer away from a later request by the socket it waits on: a request
// whose answer was not taken (a wait ran out, or the caller did not wait) retires the socket
// it went out on, and its late answer reaches a closed port; two datagram sockets take turns,
// so that a second copy of an answer lands on the socket of the request before, which is
// read empty before it sends again.
class UdpChannel {
public:
    UdpChannel() = default;
    ~UdpChannel() { CloseSockets(); }
    UdpChannel(const UdpChannel&) = delete;
    UdpChannel& operator=(const UdpChannel&) = delete;

    // Wait of each receive of an exchange.
    uint32_t timeoutMs = 500;
    uint32_t SetTimeout(uint32_t ms);

    const std::string& Error() const { return error_; }
    void SetError(std::string text) { error_ = std::move(text); }
    void ClearError() { error_.clear(); }

    // The datagram socket and the multi-socket (one socket per adapter, bound to the
    // adapter's address with port 0, broadcast on), for a broadcast pass.
    [[nodiscard]] bool OpenSockets();
    void CloseSockets();
    // `hostText` is "host" or "host:port"; the port defaults to 8051. `answered`: the unit
    // answers this datagram (text commands get no answer, so nothing can come late).
    [[nodiscard]] bool SendUnicast(const std::string& hostText, const uint8_t* data, size_t length,
                                   bool answered = true);
    // To 255.255.255.255 port 8051 through every adapter socket.
    [[nodiscard]] bool SendBroadcast(const uint8_t* data, size_t length, bool answered = true);
    // One datagram within `waitMs`: its length (cut to capacity), 0 when the datagram
    // socket's wait ran out, -1 on a failed receive (the multi-socket reports a wait that
    // ran out as failure 10060, as its callers expect).
    int Receive(uint8_t* buffer, size_t capacity, uint32_t waitMs, bool useMultiSocket,
                std::string* senderText = nullptr);

    // Sends to the unit by broadcast (another subnet and reachable by broadcast) or by
    // unicast to its address text, opening the socket the path needs. False with the error
    // text (possibly empty) when the socket or the send failed.
    [[nodiscard]] bool SendToUnit(const DeviceInfo& info, const uint8_t* data, size_t length, bool& broadcastUsed);

    // Receive after SendToUnit: by unicast, datagrams from other senders are skipped and the
    // wait starts again. A datagram returned counts as the answer to the request sent.
    int ReceiveAnswer(uint8_t* buffer, size_t capacity, uint32_t waitMs, bool broadcastUsed);

    // One request/answer exchange. Returns the answer length (min(replyCapacity, 1478,
    // datagram length); the bytes are copied from datagram byte 22 on), 0 when the send
    // failed, -1 when no acceptable answer came in `attempts` tries (taken modulo 256).
    // An expectedType of 11 accepts any answer. A protected unit's refusal ends the
    // exchange at once with kProtectedUnitText (result 0): its protected answer, or, for
    // any request but the info request, an info answer that refused the code sent.
    int Exchange(const DeviceInfo& info, const uint8_t* datagram, size_t length, uint8_t expectedType, uint8_t* reply,
                 size_t replyCapacity, unsigned attempts);
    // Length of the datagram that the last successful exchange accepted.
    size_t LastDatagramLength() const { return lastDatagram_.size(); }
    // The whole datagram that the last successful exchange accepted.
    const std::vector<uint8_t>& LastDatagram() const { return lastDatagram_; }

    // For discovery: the adapter sockets of the multi-socket and their addresses.
    const std::vector<platform::UdpSocket>& MultiSockets() const { return multi_; }
    // Raises the receive buffer of every adapter socket (a broadcast pass over a large LAN
    // gets its answers in one burst); best effort, the system may cap it.
    void SetReceiveBuffers(int bytes);

private:
    void SetSocketError(const char* format, int posixError);
    [[nodiscard]] bool ReadyUnicast();
    [[nodiscard]] bool ReadyMulti();
    // A send failed: the adapters may have changed under the channel.
    void SendFailed();
    int ReceiveFromUnit(uint8_t* buffer, size_t capacity, uint32_t waitMs, bool broadcastUsed);
    // Receive, with the sender's address as a number.
    int ReceiveFrom(uint8_t* buffer, size_t capacity, uint32_t waitMs, bool useMultiSocket, uint32_t& from);

    // `hostText` as a dotted address and port, kept from the last call with the same text;
    // false (port still set) when the host is not a dotted address.
    bool NumericHost(const std::string& hostText, uint32_t& address, uint16_t& port);

    platform::UdpSocket& Unicast() { return unicast_[turn_]; }

    std::array<platform::UdpSocket, 2> unicast_;
    size_t turn_ = 0;
    std::vector<platform::UdpSocket> multi_;
    uint64_t multiGeneration_ = 0;
    // A request went out on that socket and its answer was not taken.
    std::array<bool, 2> unicastAwaiting_{};
    bool multiAwaiting_ = false;
    std::string error_;
    std::vector<uint8_t> lastDatagram_;
    std::vector<uint8_t> receiveBuffer_;
    std::vector<platform::UdpSocket*> watched_;  // the sockets a receive waits on
    uint32_t unicastTarget_ = 0;
    struct ParsedHost {
        std::string text;
        uint32_t address = 0;
        uint16_t port = kUnitPort;
        bool numeric = false;
    };
    ParsedHost parsedHost_;
};

}  // namespace zbrv
