// Test doubles for the link layer (header-only): a HID backend whose units answer from a script, and a
// UDP responder on loopback with an ephemeral port.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid_backend.h"
#include "platform/udp_socket.h"

namespace zbrv::test {

using Bytes = std::vector<uint8_t>;

// Answers each written report with the reports the handler returns (each a 64-byte frame
// or shorter, padded; the report ID byte is added). Records every frame written.
class FakeHidBackend final : public platform::HidBackend {
public:
    using Handler = std::function<std::vector<Bytes>(const Bytes& frame)>;

    std::vector<platform::HidInterfaceEntry> interfaces;
    Handler handler;
    std::vector<Bytes> written;  // 64-byte frames
    int opens = 0;
    bool failWrites = false;
    // Called on every enumeration (lets a test change the bus, e.g. after a restart).
    std::function<void(FakeHidBackend&)> onEnumerate;

    // One unit interface at `path`.
    void AddUnit(const std::string& path, uint16_t product = 0x08CA, uint16_t usagePage = 0xFF00, uint16_t usage = 1);

    std::vector<platform::HidInterfaceEntry> Enumerate() override;
    std::unique_ptr<platform::HidDeviceHandle> Open(const std::string& path) override;

    // Frames queued for reading that no request asked for (the screenshot stream).
    std::vector<Bytes> pending;
};

// A frame of an answer: letter, echo, then the rest; byte 0 holds the frame length.
Bytes AnswerFrame(char letter, uint8_t echo, const Bytes& rest = {});

// A UDP unit on 127.0.0.1 with an ephemeral port. The handler gets each request datagram
// and returns the datagrams to send back to its sender.
class UdpResponder {
public:
    using Handler = std::function<std::vector<Bytes>(const Bytes& request)>;
    explicit UdpResponder(Handler handler, uint32_t address = 0x7F000001, uint16_t port = 0);
    ~UdpResponder();
    UdpResponder(const UdpResponder&) = delete;
    UdpResponder& operator=(const UdpResponder&) = delete;

    uint16_t Port() const { return port_; }
    std::string HostText() const;
    std::vector<Bytes> Requests();
    // Datagrams that another host (127.0.0.3) sends to the requester before each answer.
    void SetForeign(Handler foreign);

private:
    void Run();

    Handler handler_;
    Handler foreign_;
    platform::UdpSocket socket_;
    platform::UdpSocket foreignSocket_;
    uint32_t address_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Bytes> requests_;
    std::thread thread_;
};

// An answer datagram: 22-byte header (sender MAC, packet type), then `body`.
Bytes AnswerDatagram(const std::array<uint8_t, 6>& mac, uint8_t type, const Bytes& body);
// A command answer datagram: header (type 10), reserved byte 10, then the frame with its
// length byte counting the frame's own bytes.
Bytes CommandAnswer(const std::array<uint8_t, 6>& mac, char letter, uint8_t echo, const Bytes& rest = {});

// ---- implementation (header-only: the namespace test programs link no other test sources)

namespace detail {

class FakeHandle final : public platform::HidDeviceHandle {
public:
    explicit FakeHandle(FakeHidBackend& backend) : backend_(backend) {}

    int Write(const uint8_t* report, size_t length, uint32_t) override {
        if (backend_.failWrites || length != 65 || report[0] != 0) return -1;
        Bytes frame(report + 1, report + 65);
        backend_.written.push_back(frame);
        if (backend_.handler)
            for (Bytes& answer : backend_.handler(frame)) backend_.pending.push_back(std::move(answer));
        return 65;
    }

    int Read(uint8_t* report, size_t capacity, uint32_t) override {
        if (backend_.pending.empty() || capacity < 65) return 0;
        Bytes frame = backend_.pending.front();
        backend_.pending.erase(backend_.pending.begin());
        frame.resize(64, 0xEE);
        report[0] = 0;
        std::copy(frame.begin(), frame.end(), report + 1);
        return 65;
    }

    bool GetProductString(std::string& text) override {
        text = "ZB/RV Unit";
        return true;
    }

private:
    FakeHidBackend& backend_;
};

}  // namespace detail

inline void FakeHidBackend::AddUnit(const std::string& path, uint16_t product, uint16_t usagePage, uint16_t usage) {
    interfaces.push_back({path, 0x16C0, product, usagePage, usage});
}

inline std::vector<platform::HidInterfaceEntry> FakeHidBackend::Enumerate() {
    if (onEnumerate) onEnumerate(*this);
    return interfaces;
}

inline std::unique_ptr<platform::HidDeviceHandle> FakeHidBackend::Open(const std::string& path) {
    const bool known = std::any_of(interfaces.begin(), interfaces.end(),
                                   [&](const platform::HidInterfaceEntry& entry) { return entry.path == path; });
    if (!known) return nullptr;
    ++opens;
    return std::make_unique<detail::FakeHandle>(*this);
}

inline Bytes AnswerFrame(char letter, uint8_t echo, const Bytes& rest) {
    Bytes frame{0, static_cast<uint8_t>(letter), echo};
    frame.insert(frame.end(), rest.begin(), rest.end());
    frame[0] = static_cast<uint8_t>(frame.size());
    return frame;
}

inline UdpResponder::UdpResponder(Handler handler, uint32_t address, uint16_t port)
    : handler_(std::move(handler)), address_(address) {
    if (socket_.Open() && socket_.Bind(address, port, port != 0)) port_ = socket_.LocalPort();
    thread_ = std::thread([this] { Run(); });
}

inline UdpResponder::~UdpResponder() {
    stop_ = true;
    thread_.join();
}

inline std::string UdpResponder::HostText() const { return platform::Ipv4Text(address_) + ":" + std::to_string(port_); }

inline void UdpResponder::SetForeign(Handler foreign) {
    std::lock_guard<std::mutex> lock(mutex_);
    foreign_ = std::move(foreign);
    if (!foreignSocket_.IsOpen() && foreignSocket_.Open()) (void)foreignSocket_.Bind(0x7F000003, 0);
}

inline std::vector<Bytes> UdpResponder::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

inline void UdpResponder::Run() {
    Bytes buffer(70000);
    while (!stop_) {
        uint32_t from = 0;
        uint16_t fromPort = 0;
        const int got = socket_.Receive(buffer.data(), buffer.size(), 20, &from, &fromPort);
        if (got <= 0) continue;
        const Bytes request(buffer.begin(), buffer.begin() + got);
        Handler foreign;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            foreign = foreign_;
        }
        if (foreign)
            for (const Bytes& datagram : foreign(request))
                (void)foreignSocket_.SendTo(from, fromPort, datagram.data(), datagram.size());
        for (const Bytes& answer : handler_(request))
            (void)socket_.SendTo(from, fromPort, answer.data(), answer.size());
    }
}

// A unit's answer (mode 3) with the given packet type; bytes 10..16 and 18..21 are zero.
inline Bytes AnswerDatagram(const std::array<uint8_t, 6>& mac, uint8_t type, const Bytes& body) {
    const DatagramHeader header = BuildHeader(type, mac, 0, UnitTarget({}), 3);
    Bytes datagram(header.begin(), header.end());
    datagram.insert(datagram.end(), body.begin(), body.end());
    return datagram;
}

inline Bytes CommandAnswer(const std::array<uint8_t, 6>& mac, char letter, uint8_t echo, const Bytes& rest) {
    Bytes body{kPacketCommand};
    const Bytes frame = AnswerFrame(letter, echo, rest);
    body.insert(body.end(), frame.begin(), frame.end());
    return AnswerDatagram(mac, kPacketCommand, body);
}

}  // namespace zbrv::test
