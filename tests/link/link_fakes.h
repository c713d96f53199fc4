// Test doubles for the link layer: a HID backend whose units answer from a script, and a
// UDP responder on loopback with an ephemeral port.
#pragma once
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

private:
    void Run();

    Handler handler_;
    platform::UdpSocket socket_;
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

}  // namespace zbrv::test
