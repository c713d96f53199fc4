// UDP sockets towards units: header, unicast and broadcast sending, receiving, exchange.
#include "link/udp_channel.h"

#include <netdb.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "link/text_format.h"
#include "platform/adapter_watch.h"
#include "platform/wait.h"

namespace zbrv {

namespace {

// The Windows number that ETIMEDOUT becomes. ReceiveErrorText gives no text for it.
constexpr int kWindowsTimedOut = 10060;

using detail::Format;

// The explanation that follows a receive error number.
const char* ReceiveErrorText(long number) {
    // Texts cover the numbers SocketErrorNumber produces from POSIX errors, except the timeout.
    // Any other number gives an empty text.
    switch (number) {
        case 10054:
            return "(Connection reset by peer)";
        case 10013:
            return "(Permission denied)";
        case 10040:
            return "(Message too long)";
        case 10048:
            return "(Address already in use)";
        case 10050:
            return "(Network is down)";
        case 10051:
            return "(Network is unreachable)";
        case 10061:
            return "(Connection refused)";
        default:
            return "";
    }
}

// The system's reason, in the form the receive texts give theirs.
std::string SystemReason(int posixError) { return std::string(" (") + std::strerror(posixError) + ")"; }

// A receive error by the Windows number the texts use. Where the product has no text for
// the number, the system's own reason stands in; a wait that ran out has none.
std::string ReceiveError(int posixError) {
    // ECONNRESET becomes 10054 with its listed text. An errno with no listed number keeps its own
    // value and takes the system's reason instead.
    const long number = SocketErrorNumber(posixError);
    std::string text = ReceiveErrorText(number);
    // substr(1) drops SystemReason's leading space, because the format already puts one between
    // the number and the text.
    if (text.empty() && number != kWindowsTimedOut) text = SystemReason(posixError).substr(1);
    return Format("*receive error no. %i %s", static_cast<int>(number), text.c_str());
}

// A wait that ran out has no errno, so its text is built from the timeout number directly.
std::string TimedOutReceiveError() { return Format("*receive error no. %i %s", kWindowsTimedOut, ""); }

// Maps resolver failures onto the numbers the error texts use. Other codes pass through unchanged.
long ResolverErrorNumber(long error) {
    switch (error) {
        case EAI_NONAME:
            return 11001;
        case EAI_AGAIN:
            return 11002;
        case EAI_FAIL:
            return 11003;
#ifdef EAI_NODATA
        case EAI_NODATA:
            return 11004;
#endif
        default:
            return error;
    }
}

// Splits "host[:port]"; a port that does not read as a number above 0 keeps 8051.
void SplitHostText(const std::string& hostText, std::string& host, uint16_t& port) {
    port = kUnitPort;
    const size_t colon = hostText.find(':');
    // With no colon, substr(0, npos) takes the whole text as the host.
    host = hostText.substr(0, colon);
    if (colon == std::string::npos) return;
    const int value = ReadDecimal(std::string_view(hostText).substr(colon + 1));
    if (value > 0 && value <= 0xFFFF) port = static_cast<uint16_t>(value);
}

// The host's first adapter, as the adapter list last read has it.
std::optional<platform::NetworkAdapter> FirstAdapter() { return platform::CurrentFirstAdapter(); }

// Reads away whatever waits on `socket`.
void Drain(platform::UdpSocket& socket) {
    // Loops until a receive with no wait yields nothing, so datagrams left from an earlier
    // exchange are not taken for the next exchange's answer.
    if (!socket.IsOpen()) return;
    uint8_t scrap[kDatagramBufferSize];
    while (socket.Receive(scrap, sizeof scrap, 0) > 0) {
    }
}

bool AddressInSubnetOf(const std::optional<platform::NetworkAdapter>& adapter, uint32_t ip) {
    // A 127.x.x.x address counts as local even when no adapter is known.
    if ((ip >> 24) == 127) return true;
    if (!adapter) return false;
    return (adapter->mask & adapter->address) == (adapter->mask & ip);
}

bool InSubnetOf(const std::optional<platform::NetworkAdapter>& adapter, const std::string& ipText) {
    // An empty text, or a host that does not parse as IPv4, is never counted as in the subnet.
    if (ipText.empty()) return false;
    std::string host;
    uint16_t port = 0;
    SplitHostText(ipText, host, port);
    uint32_t ip = 0;
    if (!platform::ParseIpv4(host, ip)) return false;
    return AddressInSubnetOf(adapter, ip);
}

MacAddress MacOf(const std::optional<platform::NetworkAdapter>& adapter) {
    return adapter ? adapter->mac : MacAddress{};
}

std::vector<uint8_t> HeaderFrom(const std::optional<platform::NetworkAdapter>& adapter, uint8_t packetType,
                                const DatagramTarget& target) {
    // The header carries the first adapter's MAC as sender, plus the global password code.
    const DatagramHeader header = BuildHeader(packetType, MacOf(adapter), GlobalPasswordCode(), target);
    return {header.begin(), header.end()};
}

}  // namespace

// Maps POSIX errors onto the Windows numbers the message texts use. Other errors keep their own
// value.
long SocketErrorNumber(int posixError) {
    switch (posixError) {
        case ECONNRESET:
            return 10054;
        case EACCES:
            return 10013;
        case EMSGSIZE:
            return 10040;
        case EADDRINUSE:
            return 10048;
        case ENETDOWN:
            return 10050;
        case ENETUNREACH:
            return 10051;
        case ECONNREFUSED:
            return 10061;
        case ETIMEDOUT:
            return kWindowsTimedOut;
        default:
            return posixError;
    }
}

bool SameSubnet(const std::string& ipText) { return InSubnetOf(FirstAdapter(), ipText); }

void LocalMac(uint8_t out[6]) {
    const MacAddress mac = MacOf(FirstAdapter());
    std::memcpy(out, mac.data(), mac.size());
}

DatagramTarget TargetOf(const DeviceInfo* unit, bool sameSubnet) {
    // With no unit, or no MAC to address, the request goes to any unit.
    if (unit == nullptr || !unit->HasMac()) return kAnyUnit;
    // A unit reached by broadcast, or in the local subnet, is addressed by its own MAC.
    if (unit->reachByBroadcast || sameSubnet) return UnitTarget(unit->Mac());
    // Routed unit: only the recovery target reaches it.
    return kRecoveryTarget;
}

std::vector<uint8_t> DatagramTo(const DeviceInfo* unit, uint8_t packetType) {
    const std::optional<platform::NetworkAdapter> adapter = FirstAdapter();
    const bool sameSubnet = unit != nullptr && InSubnetOf(adapter, unit->AddressText());
    return HeaderFrom(adapter, packetType, TargetOf(unit, sameSubnet));
}

std::vector<uint8_t> DatagramAddressedTo(const DeviceInfo& unit, uint8_t packetType) {
    const DatagramHeader header = HeaderAddressedTo(unit, packetType);
    return {header.begin(), header.end()};
}

DatagramHeader HeaderAddressedTo(const DeviceInfo& unit, uint8_t packetType) {
    // Unlike DatagramTo, this addresses the unit's MAC whatever its subnet or broadcast flag.
    return BuildHeader(packetType, MacOf(FirstAdapter()), GlobalPasswordCode(), UnitTarget(unit.Mac()));
}

bool AnswerEchoes(const uint8_t* request, size_t requestLength, const uint8_t* answer, size_t answerLength) {
    // Frames too short to compare pass. Only the checks below can reject an answer.
    if (requestLength <= kPacketTypeAt || answerLength <= kPayloadCodeAt) return true;
    switch (PacketTypeOf(request)) {
        case kPacketControl:
            // A control answer must repeat the request's code byte.
            return requestLength <= kPayloadCodeAt || answer[kPayloadCodeAt] == request[kPayloadCodeAt];
        case kPacketCommand: {
            if (requestLength <= kFrameSubAt) return true;
            if (answerLength <= kFrameLetterAt) return false;
            const uint8_t letter = answer[kFrameLetterAt];
            // An unknown-command answer matches any request, so the unit's refusal is returned
            // rather than skipped until the wait runs out.
            if (letter == kUnknownCommand) return true;
            if (letter != AnswerLetter(request[kFrameLetterAt])) return false;
            // Only the sub-command bits under kSubEchoMask need to match.
            return answerLength <= kFrameSubAt ||
                   (answer[kFrameSubAt] & kSubEchoMask) == (request[kFrameSubAt] & kSubEchoMask);
        }
        default:
            return true;
    }
}

uint32_t UdpChannel::SetTimeout(uint32_t ms) {
    // Returns the previous value so a caller can restore it after a slower exchange.
    const uint32_t previous = timeoutMs;
    timeoutMs = ms;
    return previous;
}

void UdpChannel::SetSocketError(const char* format, int posixError) {
    // ECONNRESET with "Send failed with socket error %ld" gives 10054, followed by the system's
    // reason in parentheses.
    error_ = Format(format, SocketErrorNumber(posixError)) + SystemReason(posixError);
}

bool UdpChannel::ReadyUnicast() {
    // Alternates between the two unicast sockets, so each send uses the socket the previous send
    // did not.
    turn_ = 1 - turn_;
    platform::UdpSocket& socket = Unicast();
    // A socket still awaiting an answer is closed and reopened, so its late answer cannot reach a
    // later exchange. An answered socket is only drained.
    if (unicastAwaiting_[turn_]) socket.Close();
    unicastAwaiting_[turn_] = false;
    if (!socket.IsOpen()) {
        if (!socket.Open()) {
            SetSocketError("Error at socket creation: %ld", socket.LastError());
            return false;
        }
        // A freshly opened socket has nothing to drain.
        return true;
    }
    Drain(socket);
    return true;
}

bool UdpChannel::ReadyMulti() {
    const platform::AdapterSnapshot snapshot = platform::CurrentAdapters();
    // The broadcast sockets are rebuilt, one per adapter and bound to its address, when an answer
    // is still outstanding or the adapter list's generation changed.
    if (multiAwaiting_ || snapshot.generation != multiGeneration_) multi_.clear();
    multiAwaiting_ = false;
    if (!multi_.empty()) {
        for (platform::UdpSocket& socket : multi_) Drain(socket);
        return true;
    }
    for (const platform::NetworkAdapter& adapter : snapshot.adapters) {
        // At most 64 adapters get a socket; the rest are left out.
        if (multi_.size() >= 64) break;
        platform::UdpSocket socket;
        if (!socket.Open() || !socket.SetBroadcast(true) || !socket.Bind(adapter.address, 0)) {
            SetSocketError("Error at multi-socket creation: %ld", socket.LastError());
            // One failing adapter drops all sockets, so a partial set is never kept.
            multi_.clear();
            return false;
        }
        multi_.push_back(std::move(socket));
    }
    // The generation is stored only after success, so a failed build is tried again on the next
    // call.
    multiGeneration_ = snapshot.generation;
    return true;
}

bool UdpChannel::OpenSockets() { return ReadyUnicast() && ReadyMulti(); }

void UdpChannel::CloseSockets() {
    for (platform::UdpSocket& socket : unicast_) socket.Close();
    multi_.clear();
    unicastAwaiting_ = {};
    multiAwaiting_ = false;
}

void UdpChannel::SendFailed() {
    // The broadcast sockets are dropped, so the next ReadyMulti opens them again.
    platform::ForgetAdapters();
    multi_.clear();
}

bool UdpChannel::NumericHost(const std::string& hostText, uint32_t& address, uint16_t& port) {
    // Caches the last host text; parsing is repeated only when the text changes.
    if (hostText != parsedHost_.text) {
        std::string host;
        parsedHost_.text = hostText;
        SplitHostText(hostText, host, parsedHost_.port);
        // A host that is not an IPv4 number is cached as non-numeric, and SendUnicast resolves it
        // on each send.
        parsedHost_.numeric = platform::ParseIpv4(host, parsedHost_.address);
    }
    address = parsedHost_.address;
    port = parsedHost_.port;
    return parsedHost_.numeric;
}

bool UdpChannel::SendUnicast(const std::string& hostText, const uint8_t* data, size_t length, bool answered) {
    uint32_t address = 0;
    uint16_t port = kUnitPort;
    if (!NumericHost(hostText, address, port)) {
        // A name is resolved at every send: its address may change.
        std::string host;
        SplitHostText(hostText, host, port);
        long resolverError = 0;
        if (!platform::ResolveIpv4(host, address, resolverError)) {
            // A failed resolve with error 0 leaves error_ as it was.
            if (resolverError != 0)
                error_ = Format("Error %ld", ResolverErrorNumber(resolverError)) + " (" +
                         platform::ResolverErrorText(resolverError) + ")";
            return false;
        }
    }
    // Called only after the address is known, so a failed resolve does not switch sockets.
    if (!ReadyUnicast()) return false;
    if (Unicast().SendTo(address, port, data, length) < 0) {
        SetSocketError("Send failed with socket error %ld", Unicast().LastError());
        SendFailed();
        return false;
    }
    // Recorded so ReceiveFromUnit accepts answers only from this address.
    unicastTarget_ = address;
    // Marks this turn's socket as awaiting an answer only when the request expects one.
    unicastAwaiting_[turn_] = answered;
    return true;
}

bool UdpChannel::SendBroadcast(const uint8_t* data, size_t length, bool answered) {
    bool sent = false;
    for (platform::UdpSocket& socket : multi_) {
        // Broadcast is set again before each send. A socket that fails this or its send is
        // skipped, and error_ keeps the last failure.
        if (!socket.SetBroadcast(true)) {
            error_ = "--Error setting SO_BROADCAST.\n";
            continue;
        }
        if (socket.SendTo(0xFFFFFFFFu, kUnitPort, data, length) < 0) {
            SetSocketError("Send failed with socket error %ld", socket.LastError());
            continue;
        }
        sent = true;
    }
    if (!sent) SendFailed();
    // Once any answered broadcast has gone out, the flag stays set until an answer clears it or
    // ReadyMulti rebuilds the sockets.
    multiAwaiting_ = multiAwaiting_ || (sent && answered);
    return sent;
}

int UdpChannel::Receive(uint8_t* buffer, size_t capacity, uint32_t waitMs, bool useMultiSocket,
                        std::string* senderText) {
    uint32_t from = 0;
    const int got = ReceiveFrom(buffer, capacity, waitMs, useMultiSocket, from);
    // The sender's text is written only for a datagram actually received.
    if (got > 0 && senderText) *senderText = platform::Ipv4Text(from);
    return got;
}

int UdpChannel::ReceiveFrom(uint8_t* buffer, size_t capacity, uint32_t waitMs, bool useMultiSocket, uint32_t& from) {
    if (!useMultiSocket) {
        // The datagram socket waits in its receive: one system call per answer.
        platform::UdpSocket& socket = Unicast();
        const int got = socket.Receive(buffer, capacity, waitMs, &from);
        if (got < 0) error_ = ReceiveError(socket.LastError());
        return got;
    }
    // Reuses the member vector across receives to hold the sockets to watch.
    std::vector<platform::UdpSocket*>& watched = watched_;
    watched.clear();
    for (platform::UdpSocket& socket : multi_) watched.push_back(&socket);
    int waitError = 0;
    const int ready = platform::WaitReadable(watched, waitMs, waitError);
    // A result of -2 means a wait error reported in waitError. Any other negative value means the
    // wait ran out. Otherwise the result is the index of a readable socket.
    if (ready == -2) {
        error_ = ReceiveError(waitError);
        return -1;
    }
    if (ready < 0) {
        error_ = TimedOutReceiveError();
        return -1;
    }
    platform::UdpSocket& socket = *watched[static_cast<size_t>(ready)];
    // No wait is needed here, since the chosen socket is already readable.
    const int got = socket.Receive(buffer, capacity, 0, &from);
    if (got < 0) {
        error_ = ReceiveError(socket.LastError());
        return -1;
    }
    return got;
}

bool UdpChannel::SendToUnit(const DeviceInfo& info, const uint8_t* data, size_t length, bool& broadcastUsed) {
    broadcastUsed = false;
    // Cleared first, so an earlier exchange's target cannot match answers to a broadcast.
    unicastTarget_ = 0;
    const std::string address = info.AddressText();
    uint32_t ip = 0;
    uint16_t port = 0;
    // A host name never counts as the local subnet, so a broadcast-reachable unit known by name
    // goes by broadcast.
    const bool sameSubnet = !address.empty() && NumericHost(address, ip, port) && AddressInSubnetOf(FirstAdapter(), ip);
    if (!sameSubnet && info.reachByBroadcast) {
        broadcastUsed = true;
        return ReadyMulti() && SendBroadcast(data, length);
    }
    return SendUnicast(address, data, length);
}

int UdpChannel::ReceiveFromUnit(uint8_t* buffer, size_t capacity, uint32_t waitMs, bool broadcastUsed) {
    for (;;) {
        uint32_t from = 0;
        const int got = ReceiveFrom(buffer, capacity, waitMs, broadcastUsed, from);
        if (got <= 0) return got;
        // A unit reached by unicast answers from the address it was sent to; anything else
        // on the socket is not its answer.
        if (!broadcastUsed && from != unicastTarget_) continue;
        return got;
    }
}

int UdpChannel::ReceiveAnswer(uint8_t* buffer, size_t capacity, uint32_t waitMs, bool broadcastUsed) {
    const int got = ReceiveFromUnit(buffer, capacity, waitMs, broadcastUsed);
    // Clearing the flag lets the next ReadyUnicast or ReadyMulti drain that socket rather than
    // rebuild it.
    if (got > 0) (broadcastUsed ? multiAwaiting_ : unicastAwaiting_[turn_]) = false;
    return got;
}

bool RefusesCurrentPasswordCode(const DeviceInfo& info) {
    // A protected unit that refused this very code is not asked again until the global code
    // changes.
    return info.isProtected && info.refusedCode == GlobalPasswordCode();
}

int UdpChannel::Exchange(const DeviceInfo& info, const uint8_t* datagram, size_t length, uint8_t expectedType,
                         uint8_t* reply, size_t replyCapacity, unsigned attempts) {
    lastDatagram_.clear();
    error_.clear();
    // Attempts wrap at 256, so 256 gives no attempts and a result of -1 without sending.
    attempts %= 256;
    const bool infoRequest = length > kPacketTypeAt && PacketTypeOf(datagram) == kPacketInfo;
    // Info requests go out even to a unit that refused the current code.
    if (!infoRequest && attempts != 0 && RefusesCurrentPasswordCode(info)) {
        error_ = kProtectedUnitText;
        return 0;
    }
    std::vector<uint8_t>& buffer = receiveBuffer_;
    buffer.resize(kDatagramBufferSize);
    for (unsigned attempt = 0; attempt < attempts; ++attempt) {
        bool broadcastUsed = false;
        if (!SendToUnit(info, datagram, length, broadcastUsed)) {
            if (error_.empty()) error_ = "Could not send.";
            return 0;
        }
        for (;;) {
            const int got = ReceiveFromUnit(buffer.data(), buffer.size(), timeoutMs, broadcastUsed);
            // A timeout or receive error ends only this attempt; the next attempt sends again.
            if (got <= 0) {
                if (error_.empty()) error_ = "Timeout while waiting for acknowledge";
                break;
            }
            const size_t received = static_cast<size_t>(got);
            // The answer copied out runs up to 22 bytes past the datagram's end: those read
            // as zeros, never as an earlier datagram's bytes.
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(std::min(received, buffer.size())),
                      buffer.begin() + static_cast<std::ptrdiff_t>(std::min(received + kPayloadCodeAt, buffer.size())),
                      0);
            // Under broadcast, an answer whose sender MAC differs from the unit's comes from
            // another unit.
            const bool otherUnit = broadcastUsed && info.HasMac() && received >= kShortestAnswer &&
                                   SenderMacOf(buffer.data()) != info.Mac();
            // A protected unit refuses the request at once with a bare header of the
            // protected type; asking again cannot change its mind. The info request's
            // answer of that type is the info answer itself.
            if (expectedType != kAcceptAnyAnswer && received >= kShortestAnswer && !otherUnit &&
                PacketTypeOf(buffer.data()) == kPacketProtected) {
                (broadcastUsed ? multiAwaiting_ : unicastAwaiting_[turn_]) = false;
                error_ = kProtectedUnitText;
                return 0;
            }
            // This test comes after the protected test because a refusal is itself a bare header.
            if (received <= kDatagramHeaderSize) {
                error_ = "Not enough data received.";
                break;
            }
            if (otherUnit) continue;
            // Info packets pass whatever type is expected. Other answers must carry the expected
            // type in their payload code byte, or they are skipped and the wait goes on.
            if (expectedType != kAcceptAnyAnswer && PacketTypeOf(buffer.data()) != kPacketInfo &&
                buffer[kPayloadCodeAt] != expectedType)
                continue;
            if (!AnswerEchoes(datagram, length, buffer.data(), received)) continue;
            (broadcastUsed ? multiAwaiting_ : unicastAwaiting_[turn_]) = false;
            // The copy starts at the payload code and is capped by the caller's capacity,
            // kMaxAnswerBytes and the datagram's length. The capped count is returned.
            const size_t n = std::min({replyCapacity, kMaxAnswerBytes, received});
            if (n > 0) std::memcpy(reply, buffer.data() + kPayloadCodeAt, n);
            // The whole datagram is kept, so its header stays readable after the exchange.
            lastDatagram_.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received));
            return static_cast<int>(n);
        }
        // Pending messages are pumped between attempts, since a receive can wait the full timeout.
        platform::PumpPendingMessages();
    }
    // -1 means every attempt ran out. 0 comes from a failed send, a refusal, or a copy of no
    // bytes.
    return -1;
}

void UdpChannel::SetReceiveBuffers(int bytes) {
    // Only the broadcast sockets are resized, and a failure is ignored.
    for (platform::UdpSocket& socket : multi_) (void)socket.SetReceiveBuffer(bytes);
}

}  // namespace zbrv
