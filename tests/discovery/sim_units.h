// Simulated LAN units for the discovery tests.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "answers.h"
#include "sim/udp_server.h"
#include "sim/unit.h"

namespace zbrv::test {

inline sim::UnitSpec LanUnit(uint8_t macLast, uint8_t mode, std::vector<std::pair<std::string, std::string>> info) {
    sim::UnitSpec unitSpec;
    unitSpec.label = "unit " + std::to_string(macLast);
    unitSpec.link = sim::Link::Lan;
    unitSpec.mac = MacOf(macLast);
    unitSpec.mode = mode;
    unitSpec.info = std::move(info);
    return unitSpec;
}

// The units' datagrams of one packet type, as the unit received them.
inline std::vector<std::vector<uint8_t>> Received(sim::Unit& unit, uint8_t packetType) {
    std::vector<std::vector<uint8_t>> found;
    for (const sim::LoggedRequest& request : unit.Requests())
        if (request.transport == sim::Transport::Udp && request.packetType == packetType)
            found.push_back(request.bytes);
    return found;
}

// Text commands get no answer: wait until the unit's server has taken in `count`
// datagrams of the type (or a second has passed), then return them.
inline std::vector<std::vector<uint8_t>> ReceivedAtLeast(sim::Unit& unit, uint8_t packetType, size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::vector<std::vector<uint8_t>> found = Received(unit, packetType);
    while (found.size() < count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        found = Received(unit, packetType);
    }
    return found;
}

// Units served on loopback; `options.port` 0 gives an ephemeral port.
class SimulatedLan {
public:
    explicit SimulatedLan(const std::vector<sim::UnitSpec>& specs) {
        for (const sim::UnitSpec& unitSpec : specs) {
            units_.push_back(std::make_shared<sim::Unit>(unitSpec));
            server_.AddUnit(units_.back());
        }
    }
    [[nodiscard]] bool Start(const sim::UdpServerOptions& options) { return server_.Start(options); }
    sim::UdpUnitServer& Server() { return server_; }
    sim::Unit& operator[](size_t index) { return *units_[index]; }
    size_t Size() const { return units_.size(); }

private:
    std::vector<std::shared_ptr<sim::Unit>> units_;
    sim::UdpUnitServer server_;
};

}  // namespace zbrv::test
