// The one portable layer over datagram sockets and the host's network adapters. Addresses
// are IPv4 in host byte order.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zbrv::platform {

struct NetworkAdapter {
    std::string name;
    uint32_t address = 0;
    uint32_t mask = 0;
    std::array<uint8_t, 6> mac{};
    bool loopback = false;
};

// IPv4 adapters that are up, at most 64: real adapters first in the system's order, then
// loopback. Empty when the system call fails.
std::vector<NetworkAdapter> ListAdapters();

// "a.b.c.d" from a host-order address.
std::string Ipv4Text(uint32_t address);
// Parses a dotted IPv4 text; false when it is not one.
bool ParseIpv4(const std::string& text, uint32_t& address);
// Resolves a host name or dotted text to IPv4 (the last address of the answer). On
// failure `error` holds the resolver's error number (0 when the answer was not IPv4).
bool ResolveIpv4(const std::string& host, uint32_t& address, long& error);
// The system's own words for an error of ResolveIpv4 ("Temporary failure in name resolution").
std::string ResolverErrorText(long error);

// Sockets this process has opened through this layer (datagram sockets and the adapter
// watch), for checks of how many an operation needs.
uint64_t SocketsOpened();
void CountSocketOpened();

// Broadcast guard: test programs that run outside a private network namespace switch
// broadcasting off so that nothing they do can leave the machine.
void SetBroadcastAllowed(bool allowed);
bool BroadcastAllowed();

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    [[nodiscard]] bool Open();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    [[nodiscard]] bool Bind(uint32_t address, uint16_t port, bool reuseAddress = false);
    [[nodiscard]] bool SetBroadcast(bool on);
    [[nodiscard]] bool SetReceiveBuffer(int bytes);
    // Returns the bytes sent or -1. Sending to a broadcast address fails when
    // broadcasting is not allowed.
    int SendTo(uint32_t address, uint16_t port, const uint8_t* data, size_t length);
    // Waits up to timeoutMs for one datagram. Returns its length (truncated to capacity),
    // 0 on time-out, -1 on error. With no wait it takes what is queued in one system call.
    int Receive(uint8_t* buffer, size_t capacity, uint32_t timeoutMs, uint32_t* fromAddress = nullptr,
                uint16_t* fromPort = nullptr);
    uint16_t LocalPort() const;
    // errno of the last failing call.
    int LastError() const { return lastError_; }
    int Handle() const { return fd_; }
    // Whether the datagrams sent and received go into the frame trace (frame_trace.h) while it
    // is on: yes, unless the socket plays a unit (the simulator).
    void SetTraced(bool traced) { traced_ = traced; }

private:
    bool SetWait(uint32_t ms);

    int fd_ = -1;
    int lastError_ = 0;
    bool traced_ = true;
    uint32_t waitSetMs_ = 0;  // the receive time-out the socket holds; 0: none
};

// Waits until one of the sockets is readable; returns its index, -1 on time-out, -2 on
// error (errno in `error`).
int WaitReadable(const std::vector<UdpSocket*>& sockets, uint32_t timeoutMs, int& error);

}  // namespace zbrv::platform
