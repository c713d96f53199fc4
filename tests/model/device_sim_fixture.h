// A device attached to one simulated unit, over USB (in-process units behind the HID
// backend) or over Ethernet (a UDP unit on 127.0.0.2 with an ephemeral port).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/record_transfer.h"
#include "model/device.h"
#include "platform/clock.h"
#include "platform/hid_backend.h"
#include "platform/ui_hooks.h"
#include "sim/hid_backend.h"
#include "sim/udp_server.h"
#include "sim/unit.h"
#include "support/sim_attach.h"

namespace zbrv::testing {

enum class Via { Usb, Lan };

inline const char* ViaName(Via via) { return via == Via::Usb ? "Usb" : "Lan"; }

// One unit and the device that talks to it. Messages are recorded, questions answered by
// script; the HID side runs on a fake clock.
class SimUnitRig : public zbrv::test::SimLinkEnvironment {
public:
    explicit SimUnitRig(Via via) : via_(via) {}

    // Makes the unit and attaches the device to it; false (with a test failure) when the
    // link cannot be set up.
    bool Start(sim::UnitSpec unitSpec) {
        unitSpec.link = via_ == Via::Usb ? sim::Link::Usb : sim::Link::Lan;
        if (unitSpec.mac == std::array<uint8_t, 6>{}) unitSpec.mac = {0x00, 0x50, 0xC2, 0x10, 0x20, 0x30};
        unit = std::make_shared<sim::Unit>(unitSpec);
        return Attach(via_ == Via::Usb, unit, device);
    }

    bool StartAndConnect(sim::UnitSpec unitSpec) { return Start(std::move(unitSpec)) && device.Connect(); }

    bool IsUsb() const { return via_ == Via::Usb; }

    // Requests that changed the unit's configuration: 'F' writes on USB, parameter writes
    // and profile loads on the LAN.
    std::vector<sim::LoggedRequest> ConfigWrites() const {
        std::vector<sim::LoggedRequest> writes;
        for (const sim::LoggedRequest& r : unit->Requests()) {
            const std::vector<uint8_t>& b = r.bytes;
            const bool usbWrite = r.transport == sim::Transport::Usb && b.size() > 2 && b[1] == 'F' &&
                                  (b[2] == 6 || b[2] == 7 || b[2] == 8 || b[2] == 19 || b[2] == 23);
            const bool lanWrite = r.transport == sim::Transport::Udp && r.packetType == kPacketRecord &&
                                  b.size() > kPayloadCodeAt && b[kPayloadCodeAt] != kRecordRead;
            if (usbWrite || lanWrite) writes.push_back(r);
        }
        return writes;
    }

    std::shared_ptr<sim::Unit> unit;

private:
    Via via_;

public:
    // Declared last: it must go before the backend and the server it talks to.
    Device device;
};

}  // namespace zbrv::testing
