// Puts simulated units on a link and attaches a device to one: plugged into the in-process
// USB bus, or served on loopback with an ephemeral port and reached as a listed host.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "link/record_transfer.h"
#include "link/udp_channel.h"
#include "model/device.h"
#include "model/field_catalogue.h"
#include "model/record_bytes.h"
#include "platform/clock.h"
#include "platform/hid_backend.h"
#include "platform/ui_hooks.h"
#include "sim/hid_backend.h"
#include "sim/udp_server.h"
#include "sim/unit.h"

namespace zbrv::test {

// Puts the unit on its link: on the USB bus, or onto the server, which is started (on an
// ephemeral port, at `options.firstAddress`) with `lanUnit` filled from the unit's info
// answer. False, with a test failure, when the link could not be set up.
inline bool PlugSimUnit(bool usb, const std::shared_ptr<sim::Unit>& unit, sim::SimHidBackend& hid,
                        sim::UdpUnitServer& server, DeviceInfo& lanUnit, sim::UdpServerOptions options = {}) {
    if (usb) {
        hid.AddUnit(unit);
        return true;
    }
    server.AddUnit(unit);
    options.port = 0;
    if (!server.Start(options)) {
        ADD_FAILURE() << server.Error();
        return false;
    }
    lanUnit = DeviceInfo{};
    lanUnit.hostText = server.HostText(0);
    UdpChannel channel;
    if (!RefreshInfo(channel, lanUnit)) {
        ADD_FAILURE() << channel.Error();
        return false;
    }
    return true;
}

// False (with a test failure where the link could not be set up) when it did not work.
inline bool AttachSimUnit(bool usb, const std::shared_ptr<sim::Unit>& unit, sim::SimHidBackend& hid,
                          sim::UdpUnitServer& server, Device& device) {
    DeviceInfo info;
    if (!PlugSimUnit(usb, unit, hid, server, info)) return false;
    if (usb) {
        device.Port().Enumerate();
        return device.AttachHid(0);
    }
    device.AttachEthernet(info);
    return true;
}

// The bytes of `field` as the unit holds them in its configuration record (empty when the
// unit has no such section).
inline std::vector<uint8_t> UnitFieldBytes(const sim::Unit& unit, const FieldRef& field) {
    const std::vector<uint8_t> record = unit.ConfigRecord();
    if (field.tableEntry + 2u > record.size()) return {};
    const size_t address = le::Get16(record.data() + field.tableEntry) + size_t{field.offsetInSection};
    if (address + field.width > record.size()) return {};
    return {record.begin() + address, record.begin() + address + field.width};
}

// Whether a rig runs on the fake clock (waits pass at once) or on the system clock (rigs
// whose threads and event loop wait in real time).
enum class RigClock { Fake, System };

// What a rig around simulated units installs for its lifetime: a clock, message boxes
// answered by `ui`, the in-process USB bus and a loopback server. A rig derives from it and
// declares its device after it, so the device goes before the bus and the server. `Ui` is
// ScriptedUiHooks or a rig's own hooks around one.
template <class Ui>
class SimLinkEnvironmentWith {
public:
    explicit SimLinkEnvironmentWith(RigClock rigClock = RigClock::Fake) {
        if (rigClock == RigClock::Fake) scopedClock_.emplace(clock);
    }

    platform::FakeClock clock;  // in use only with RigClock::Fake
    Ui ui;

protected:
    bool Attach(bool usb, const std::shared_ptr<sim::Unit>& unit, Device& device) {
        return AttachSimUnit(usb, unit, hid_, server_, device);
    }
    bool Plug(bool usb, const std::shared_ptr<sim::Unit>& unit, DeviceInfo& lanUnit,
              const sim::UdpServerOptions& options = {}) {
        return PlugSimUnit(usb, unit, hid_, server_, lanUnit, options);
    }
    sim::SimHidBackend& UsbBus() { return hid_; }
    sim::UdpUnitServer& LanServer() { return server_; }

private:
    std::optional<platform::ScopedClock> scopedClock_;
    platform::ScopedUi scopedUi_{ui};
    sim::SimHidBackend hid_;
    platform::ScopedHidBackend scopedHid_{hid_};
    sim::UdpUnitServer server_;
};

using SimLinkEnvironment = SimLinkEnvironmentWith<platform::ScriptedUiHooks>;

}  // namespace zbrv::test
