// LAN units on loopback: unit k listens on its own address 127.0.0.(k+2) and answers from
// it, served by one thread. Broadcast answering only inside a private network namespace.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/unit.h"

namespace zbrv::sim {

struct UdpServerOptions {
    uint16_t port = 8051;  // 0: one ephemeral port, shared by every unit
    // Unit k listens on firstAddress + k (host order). Addresses outside 127.0.0.0/8 are
    // refused unless the process sees no adapter but loopback (a private network namespace).
    uint32_t firstAddress = 0x7F000002u;
    // Also listen on 0.0.0.0:port so that broadcasts reach every unit. Refused unless the
    // process sees no adapter but loopback (a private network namespace).
    bool broadcast = false;
};

class UdpUnitServer {
public:
    UdpUnitServer();
    ~UdpUnitServer();  // stops
    UdpUnitServer(const UdpUnitServer&) = delete;
    UdpUnitServer& operator=(const UdpUnitServer&) = delete;

    // Before Start.
    void AddUnit(std::shared_ptr<Unit> unit);
    // Binds every unit and starts serving; false with Error() when a socket cannot be had.
    [[nodiscard]] bool Start(const UdpServerOptions& options = {});
    void Stop();

    // The port in use (the ephemeral one when 0 was asked for).
    uint16_t Port() const;
    size_t UnitCount() const;
    std::shared_ptr<Unit> UnitAt(size_t index) const;
    uint32_t AddressOf(size_t index) const;
    // "127.0.0.2:PORT": the host text that reaches unit `index`.
    std::string HostText(size_t index) const;
    const std::string& Error() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zbrv::sim
