// The LAN side of the simulator: one socket per unit on its loopback address, one serving
// thread, answers sent from the unit's own socket to the request's source.
#include "sim/udp_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/udp_socket.h"

namespace zbrv::sim {

namespace {

using Steady = std::chrono::steady_clock;
// One buffer reused for every datagram the serving thread reads.
constexpr size_t kReceiveBuffer = 2048;
// Retries apply only when the port is picked by the system.
constexpr int kBindAttempts = 20;
// Caps each wait so the loop checks the stop flag at least once a second even without a wake
// datagram.
constexpr uint32_t kIdleWaitMs = 1000;

// A thousand units need a thousand descriptors; lift the soft limit toward the hard one.
void MakeRoomForDescriptors(size_t needed) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return;
    // The soft limit is raised no higher than the hard limit. A failure is ignored, and a later
    // socket failure reports it through Bind's error.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, needed);
    (void)setrlimit(RLIMIT_NOFILE, &limit);
}

bool OnlyLoopback() {
    const std::vector<platform::NetworkAdapter> adapters = platform::ListAdapters();
    // An empty adapter list counts as "not only loopback", so a failed listing never allows other
    // addresses.
    if (adapters.empty()) return false;
    for (const platform::NetworkAdapter& adapter : adapters)
        if (!adapter.loopback) return false;
    return true;
}

}  // namespace

struct UdpUnitServer::Impl {
    std::vector<std::shared_ptr<Unit>> units;
    std::vector<platform::UdpSocket> sockets;  // one per unit
    platform::UdpSocket broadcastSocket;
    // Stop sends one byte here to end the serving thread's wait at once.
    platform::UdpSocket wakeSocket;
    UdpServerOptions options;
    uint16_t port = 0;
    std::string error;
    std::thread thread;
    // Written by Stop, read by the serving thread.
    std::atomic<bool> stop{false};

    struct Pending {
        size_t unit;
        uint32_t to;
        uint16_t toPort;
        std::vector<uint8_t> bytes;
    };
    // Answers held back for later, keyed by due time. begin() is the earliest, and equal times
    // keep their insertion order.
    std::multimap<Steady::time_point, Pending> pending;

    bool Bind();
    void Serve();
    void Dispatch(size_t unit, const uint8_t* data, size_t length, uint32_t from, uint16_t fromPort);
    void SendDue();
};

// Every unit shares one port. With port 0 the first socket takes a system-chosen port and the rest
// reuse it. That port can be taken on a later address, so the whole set is rebound.
bool UdpUnitServer::Impl::Bind() {
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
        sockets.clear();
        sockets.resize(units.size());
        uint16_t bound = options.port;
        bool ok = true;
        for (size_t k = 0; k < units.size() && ok; ++k) {
            const uint32_t address = options.firstAddress + static_cast<uint32_t>(k);
            platform::UdpSocket& socket = sockets[k];
            // The frame trace shows what the program exchanges, not the units' own side.
            socket.SetTraced(false);
            if (!socket.Open() || !socket.Bind(address, bound, options.broadcast)) {
                error = "Can't bind " + platform::Ipv4Text(address) + ":" + std::to_string(bound) + ": " +
                        std::strerror(socket.LastError());
                ok = false;
                break;
            }
            // Only the first unit's socket learns the chosen port; later ones bind to it.
            if (bound == 0) bound = socket.LocalPort();
        }
        if (ok && options.broadcast) {
            broadcastSocket.SetTraced(false);
            if (!broadcastSocket.Open() || !broadcastSocket.Bind(0, bound, true)) {
                error =
                    "Can't bind 0.0.0.0:" + std::to_string(bound) + ": " + std::strerror(broadcastSocket.LastError());
                ok = false;
            }
        }
        if (ok) {
            port = bound;
            error.clear();
            return true;
        }
        // The broadcast socket is closed so the next attempt can open it again.
        broadcastSocket.Close();
        // Another process may hold the chosen port on one of the later addresses: an
        // ephemeral port is worth another try, a fixed one is not.
        if (options.port != 0) break;
    }
    // On failure no unit sockets remain; `error` holds the last failure.
    sockets.clear();
    return false;
}

// Answers leave from the unit's own socket to the request's source, even for a broadcast request.
// A reply may hold several packets, such as duplicates, all sharing one delay.
void UdpUnitServer::Impl::Dispatch(size_t unit, const uint8_t* data, size_t length, uint32_t from, uint16_t fromPort) {
    const Reply reply = units[unit]->HandleDatagram(data, length);
    for (const std::vector<uint8_t>& packet : reply.packets) {
        if (reply.delayMs == 0)
            (void)sockets[unit].SendTo(from, fromPort, packet.data(), packet.size());
        else
            pending.emplace(Steady::now() + std::chrono::milliseconds(reply.delayMs),
                            Pending{unit, from, fromPort, packet});
    }
}

// Sends every answer whose time has come, earliest first.
void UdpUnitServer::Impl::SendDue() {
    const Steady::time_point now = Steady::now();
    while (!pending.empty() && pending.begin()->first <= now) {
        const Pending& p = pending.begin()->second;
        (void)sockets[p.unit].SendTo(p.to, p.toPort, p.bytes.data(), p.bytes.size());
        pending.erase(pending.begin());
    }
}

void UdpUnitServer::Impl::Serve() {
    std::vector<platform::UdpSocket*> watched;
    for (platform::UdpSocket& socket : sockets) watched.push_back(&socket);
    // Without a broadcast socket, broadcastIndex equals wakeIndex. The wake test below therefore
    // has to come first.
    const size_t broadcastIndex = watched.size();
    if (broadcastSocket.IsOpen()) watched.push_back(&broadcastSocket);
    const size_t wakeIndex = watched.size();
    watched.push_back(&wakeSocket);

    std::vector<uint8_t> buffer(kReceiveBuffer);
    while (!stop) {
        uint32_t waitMs = kIdleWaitMs;
        if (!pending.empty()) {
            // Waits until the earliest held answer is due. The extra millisecond makes rounding
            // down never wake it too early.
            const auto until = pending.begin()->first - Steady::now();
            waitMs = static_cast<uint32_t>(
                std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(until).count() + 1));
        }
        int waitError = 0;
        const int ready = platform::WaitReadable(watched, std::min(waitMs, kIdleWaitMs), waitError);
        if (ready == -2) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // never spin on a failing wait
        // Due answers go out before any new request is handled, so a held answer precedes the next
        // one.
        SendDue();
        // A negative result means nothing is readable.
        if (ready < 0 || stop) continue;
        const size_t index = static_cast<size_t>(ready);
        uint32_t from = 0;
        uint16_t fromPort = 0;
        int n;
        // Reads the ready socket until Receive reports no more data, handling each datagram.
        while ((n = watched[index]->Receive(buffer.data(), buffer.size(), 0, &from, &fromPort)) > 0) {
            if (index == wakeIndex) continue;
            if (index == broadcastIndex) {
                // A broadcast request reaches every unit, and each answers from its own address.
                for (size_t k = 0; k < units.size(); ++k)
                    Dispatch(k, buffer.data(), static_cast<size_t>(n), from, fromPort);
            } else {
                Dispatch(index, buffer.data(), static_cast<size_t>(n), from, fromPort);
            }
        }
    }
}

UdpUnitServer::UdpUnitServer() : impl_(std::make_unique<Impl>()) {}

UdpUnitServer::~UdpUnitServer() { Stop(); }

void UdpUnitServer::AddUnit(std::shared_ptr<Unit> unit) { impl_->units.push_back(std::move(unit)); }

bool UdpUnitServer::Start(const UdpServerOptions& options) {
    Impl& s = *impl_;
    if (s.thread.joinable()) {
        s.error = "The unit server is already running";
        return false;
    }
    s.options = options;
    const uint64_t last = uint64_t{options.firstAddress} + s.units.size();
    const bool onLoopback = (options.firstAddress >> 24) == 127 && (last >> 24) == 127 && last <= 0x7FFFFFFEu;
    // Other addresses only where every IPv4 adapter is loopback (a private network namespace,
    // where a test routes to them over an address-less veth): never on the machine's LAN.
    if (!onLoopback && (options.firstAddress == 0 || last > 0xFFFFFFFFu || !OnlyLoopback())) {
        s.error = "Unit addresses must lie in 127.0.0.0/8";
        return false;
    }
    if (options.broadcast && !OnlyLoopback()) {
        s.error = "Broadcast answering needs a private network namespace (an adapter other than loopback is up)";
        return false;
    }
    // 64 spare descriptors beyond one per unit, for the other sockets and files.
    MakeRoomForDescriptors(s.units.size() + 64);
    if (!s.Bind()) return false;
    s.wakeSocket.SetTraced(false);
    if (!s.wakeSocket.Open() || !s.wakeSocket.Bind(0x7F000001u, 0)) {
        s.error = std::string("Can't open the server's wake socket: ") + std::strerror(s.wakeSocket.LastError());
        s.sockets.clear();
        s.broadcastSocket.Close();
        return false;
    }
    // Units learn their addresses before the serving thread can hand them requests.
    for (size_t k = 0; k < s.units.size(); ++k) s.units[k]->SetAddress(options.firstAddress + static_cast<uint32_t>(k));
    s.stop = false;
    // The thread uses Impl by reference. The destructor calls Stop, which joins it before Impl
    // goes away.
    s.thread = std::thread([&s] { s.Serve(); });
    return true;
}

void UdpUnitServer::Stop() {
    Impl& s = *impl_;
    if (!s.thread.joinable()) return;
    // Set before the wake byte is sent, so the woken thread sees it and leaves the loop.
    s.stop = true;
    const uint8_t wake = 0;
    (void)s.wakeSocket.SendTo(0x7F000001u, s.wakeSocket.LocalPort(), &wake, 1);
    s.thread.join();
    // Answers still held back are dropped, not sent.
    s.pending.clear();
    s.sockets.clear();
    s.broadcastSocket.Close();
    s.wakeSocket.Close();
}

// 0 until Start has bound the sockets.
uint16_t UdpUnitServer::Port() const { return impl_->port; }
size_t UdpUnitServer::UnitCount() const { return impl_->units.size(); }

std::shared_ptr<Unit> UdpUnitServer::UnitAt(size_t index) const {
    return index < impl_->units.size() ? impl_->units[index] : nullptr;
}

// Computed from the first address without checking that a unit exists at `index`.
uint32_t UdpUnitServer::AddressOf(size_t index) const {
    return impl_->options.firstAddress + static_cast<uint32_t>(index);
}

std::string UdpUnitServer::HostText(size_t index) const {
    return platform::Ipv4Text(AddressOf(index)) + ":" + std::to_string(impl_->port);
}

const std::string& UdpUnitServer::Error() const { return impl_->error; }

}  // namespace zbrv::sim
