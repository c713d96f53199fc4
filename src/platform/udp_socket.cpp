// POSIX datagram sockets and adapter listing (getifaddrs).
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <algorithm>
#include <atomic>

#include "platform/frame_trace.h"

#if defined(__linux__)
#include <linux/if_packet.h>
#endif

namespace zbrv::platform {

namespace {
// A process-wide switch that SendTo reads on every send. It starts true, so broadcasting works
// until something switches it off.
std::atomic<bool> g_broadcastAllowed{true};
std::atomic<uint64_t> g_socketsOpened{0};

// Returns before the "a.b.c.d:port" label is built, so an untraced run does no string formatting
// per datagram.
void TraceDatagram(TraceDirection direction, uint32_t address, uint16_t port, const uint8_t* data, size_t length) {
    if (!FrameTraceOn()) return;
    TraceFrame(TraceLink::Udp, direction, Ipv4Text(address) + ":" + std::to_string(port), data, length);
}

bool IsBroadcastTarget(uint32_t address) {
    if (address == 0xFFFFFFFFu) return true;
    for (const NetworkAdapter& adapter : ListAdapters())
        if (adapter.mask != 0xFFFFFFFFu && address == ((adapter.address & adapter.mask) | ~adapter.mask)) return true;
    return false;
}
}  // namespace

uint64_t SocketsOpened() { return g_socketsOpened; }
void CountSocketOpened() { ++g_socketsOpened; }

void SetBroadcastAllowed(bool allowed) { g_broadcastAllowed = allowed; }
bool BroadcastAllowed() { return g_broadcastAllowed; }

// Makes two passes over one getifaddrs list. On Linux the first pass collects a MAC per interface
// name from packet entries. The second keeps IPv4 entries that are up, in the system's order, with
// loopback ones set aside and appended last.
std::vector<NetworkAdapter> ListAdapters() {
    std::vector<NetworkAdapter> real;
    std::vector<NetworkAdapter> loop;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::vector<std::pair<std::string, std::array<uint8_t, 6>>> macs;
#if defined(__linux__)
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (it->ifa_addr && it->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
            std::array<uint8_t, 6> mac{};
            // A link address that is not 6 bytes leaves the MAC all zero, but the name is still
            // recorded.
            if (ll->sll_halen == 6) std::memcpy(mac.data(), ll->sll_addr, 6);
            macs.emplace_back(it->ifa_name, mac);
        }
    }
#endif
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_UP)) continue;
        NetworkAdapter adapter;
        adapter.name = it->ifa_name;
        adapter.address = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        // Without a netmask the mask stays 0.
        if (it->ifa_netmask)
            adapter.mask = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
        adapter.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        // If one name has several packet entries, the last one's MAC is used.
        for (const auto& [name, mac] : macs)
            if (name == adapter.name) adapter.mac = mac;
        (adapter.loopback ? loop : real).push_back(adapter);
    }
    freeifaddrs(list);
    real.insert(real.end(), loop.begin(), loop.end());
    // Loopback adapters sit at the end, so the cut drops them first.
    if (real.size() > 64) real.resize(64);
    return real;
}

std::string Ipv4Text(uint32_t address) {
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// inet_pton accepts only dotted-quad text. On failure `address` is left untouched.
bool ParseIpv4(const std::string& text, uint32_t& address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    address = ntohl(parsed.s_addr);
    return true;
}

bool ResolveIpv4(const std::string& host, uint32_t& address, long& error) {
    error = 0;
    // A literal is parsed first, so dotted text never reaches the resolver and the error stays 0.
    if (ParseIpv4(host, address)) return true;
    addrinfo hints{};
    // Any family is requested, so an answer with only IPv6 addresses returns false with the error
    // still 0.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (rc != 0) {
        error = rc;
        return false;
    }
    bool found = false;
    for (addrinfo* it = result; it; it = it->ai_next) {
        if (it->ai_family == AF_INET) {
            address = ntohl(reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr);
            found = true;  // keep going: the last IPv4 address wins
        }
    }
    freeaddrinfo(result);
    return found;
}

std::string ResolverErrorText(long error) {
    // With EAI_SYSTEM the cause lies in errno, so this must be called before anything else changes
    // errno.
    if (error == EAI_SYSTEM) return std::strerror(errno);
    return gai_strerror(static_cast<int>(error));
}

UdpSocket::~UdpSocket() { Close(); }

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : fd_(other.fd_), lastError_(other.lastError_), traced_(other.traced_), waitSetMs_(other.waitSetMs_) {
    // The source gives up its descriptor so that its destructor does not close the one now held
    // here.
    other.fd_ = -1;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        // Closes this socket's own descriptor before taking the other's. The self-check keeps a
        // self-move from closing the descriptor it is about to keep.
        Close();
        fd_ = other.fd_;
        lastError_ = other.lastError_;
        traced_ = other.traced_;
        waitSetMs_ = other.waitSetMs_;
        other.fd_ = -1;
    }
    return *this;
}

bool UdpSocket::Open() {
    Close();
    // A new socket has no receive time-out, so the cached value is reset. SOCK_CLOEXEC keeps the
    // descriptor out of programs started by exec. Only a successful open is counted.
    waitSetMs_ = 0;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd_ < 0) {
        lastError_ = errno;
        return false;
    }
    CountSocketOpened();
    return true;
}

void UdpSocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool UdpSocket::Bind(uint32_t address, uint16_t port, bool reuseAddress) {
    // SO_REUSEADDR has to be set before bind to take effect. Address 0 binds every local address,
    // and port 0 lets the system pick one, which LocalPort then reports.
    if (reuseAddress) {
        int on = 1;
        if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
            lastError_ = errno;
            return false;
        }
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(port);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool UdpSocket::SetBroadcast(bool on) {
    int value = on ? 1 : 0;
    if (::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool UdpSocket::SetReceiveBuffer(int bytes) {
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

int UdpSocket::SendTo(uint32_t address, uint16_t port, const uint8_t* data, size_t length) {
    // The guard runs before sendto, so a refused broadcast never reaches the system. It reports -1
    // with EACCES, like a permission error.
    if (!g_broadcastAllowed && IsBroadcastTarget(address)) {
        lastError_ = EACCES;
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    const ssize_t sent = ::sendto(fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        lastError_ = errno;
        return -1;
    }
    if (traced_) TraceDatagram(TraceDirection::Out, address, port, data, static_cast<size_t>(sent));
    return static_cast<int>(sent);
}

int UdpSocket::Receive(uint8_t* buffer, size_t capacity, uint32_t timeoutMs, uint32_t* fromAddress,
                       uint16_t* fromPort) {
    // A wait is the socket's receive time-out, so that a receive is one system call; the
    // time-out is set again only when it changes.
    int flags = MSG_DONTWAIT;
    // With no wait, MSG_DONTWAIT stays set and queued data or 0 comes back at once. With a wait, a
    // time-out the socket already holds, or one set now, allows a blocking recvfrom. If setting it
    // fails, poll waits instead and MSG_DONTWAIT stays set, so the recvfrom after it cannot block.
    if (timeoutMs > 0 && (waitSetMs_ == timeoutMs || SetWait(timeoutMs))) {
        flags = 0;
    } else if (timeoutMs > 0) {
        pollfd pfd{fd_, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&pfd, 1, static_cast<int>(timeoutMs));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            lastError_ = errno;
            return -1;
        }
        if (ready == 0) return 0;
    }
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t got;
    do {
        // The length is reset on each retry because recvfrom overwrites it.
        fromLength = sizeof from;
        got = ::recvfrom(fd_, buffer, capacity, flags, reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // EAGAIN covers both an expired SO_RCVTIMEO and an empty queue under MSG_DONTWAIT, and
        // both count as a time-out.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        lastError_ = errno;
        return -1;
    }
    if (fromAddress) *fromAddress = ntohl(from.sin_addr.s_addr);
    if (fromPort) *fromPort = ntohs(from.sin_port);
    // The min keeps the traced length within the buffer the caller gave.
    if (traced_)
        TraceDatagram(TraceDirection::In, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), buffer,
                      std::min(static_cast<size_t>(got), capacity));
    return static_cast<int>(got);
}

bool UdpSocket::SetWait(uint32_t ms) {
    timeval wait{};
    // Splits milliseconds into seconds and microseconds: 2500 ms gives 2 s and 500000 µs.
    wait.tv_sec = static_cast<time_t>(ms / 1000);
    wait.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) return false;
    // The cache changes only on success, so a failed setting is tried again on the next Receive.
    waitSetMs_ = ms;
    return true;
}

uint16_t UdpSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Returns 0 when the port cannot be read.
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

// Builds the pollfd entries in vector order so a ready index maps straight back to its socket.
// More than eight sockets use a heap array. An empty vector just sleeps for the time-out and
// returns -1.
int WaitReadable(const std::vector<UdpSocket*>& sockets, uint32_t timeoutMs, int& error) {
    // One socket per adapter at most: the usual few fit on the stack.
    std::array<pollfd, 8> few;
    std::vector<pollfd> many;
    pollfd* fds = few.data();
    if (sockets.size() > few.size()) {
        many.resize(sockets.size());
        fds = many.data();
    }
    for (size_t i = 0; i < sockets.size(); ++i) fds[i] = {sockets[i]->Handle(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(fds, sockets.size(), static_cast<int>(timeoutMs));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        error = errno;
        return -2;
    }
    for (size_t i = 0; i < sockets.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLERR)) return static_cast<int>(i);
    return -1;
}

}  // namespace zbrv::platform
