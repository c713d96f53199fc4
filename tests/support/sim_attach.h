// Puts one simulated unit on a link and attaches a device to it: plugged into the in-process
// USB bus, or served on loopback with an ephemeral port and reached as a listed host.
#pragma once
#include <gtest/gtest.h>

#include <memory>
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

// False (with a test failure where the link could not be set up) when it did not work.
inline bool AttachSimUnit(bool usb, const std::shared_ptr<sim::Unit>& unit, sim::SimHidBackend& hid,
                          sim::UdpUnitServer& server, Device& device) {
    if (usb) {
        hid.AddUnit(unit);
        device.Port().Enumerate();
        return device.AttachHid(0);
    }
    server.AddUnit(unit);
    sim::UdpServerOptions options;
    options.port = 0;
    if (!server.Start(options)) {
        ADD_FAILURE() << server.Error();
        return false;
    }
    DeviceInfo info;
    info.hostText = server.HostText(0);
    UdpChannel channel;
    if (!RefreshInfo(channel, info)) {
        ADD_FAILURE() << channel.Error();
        return false;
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

// What a rig around one simulated unit installs for its lifetime: a fake clock, scripted
// message boxes, the in-process USB bus and a loopback server. A rig derives from it and
// declares its device after it, so the device goes before the bus and the server.
class SimLinkEnvironment {
public:
    platform::ScriptedUiHooks ui;

protected:
    bool Attach(bool usb, const std::shared_ptr<sim::Unit>& unit, Device& device) {
        return AttachSimUnit(usb, unit, hid_, server_, device);
    }

private:
    platform::FakeClock clock_;
    platform::ScopedClock scopedClock_{clock_};
    platform::ScopedUi scopedUi_{ui};
    sim::SimHidBackend hid_;
    platform::ScopedHidBackend scopedHid_{hid_};
    sim::UdpUnitServer server_;
};

}  // namespace zbrv::test
