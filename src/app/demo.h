// The demo: the configurator against simulated units only. USB units live in-process
// behind the HID backend; LAN units are served on loopback (127.0.0.2 and up, one
// ephemeral port) and reached through the listed hosts. The demo keeps its settings in an
// INI file of its own and never broadcasts.
#pragma once
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/qt_settings.h"
#include "sim/hid_backend.h"
#include "sim/udp_server.h"
#include "sim/unit.h"

namespace zbrv::app {

class DemoEnvironment {
public:
    DemoEnvironment();
    // Uninstalls the backend and the settings and stops the units.
    ~DemoEnvironment();
    DemoEnvironment(const DemoEnvironment&) = delete;
    DemoEnvironment& operator=(const DemoEnvironment&) = delete;

    // Starts the units (the built-in set, or `units`) and installs the simulated HID
    // backend and the demo settings. Every unit is offered all functions unless its setup
    // sets the function masks.
    [[nodiscard]] bool Start(std::string& error);
    [[nodiscard]] bool Start(std::vector<sim::UnitSpec> units, std::string& error);

    platform::Settings& Settings() { return *settings_; }
    sim::UdpUnitServer& LanUnits() { return server_; }
    sim::SimHidBackend& UsbUnits() { return usb_; }
    std::string SettingsPath() const;

private:
    QTemporaryDir folder_;
    std::unique_ptr<platform::QtSettings> settings_;
    sim::SimHidBackend usb_;
    sim::UdpUnitServer server_;
    bool installed_ = false;
};

// Simulated units start from the program's default record, which offers no function; a
// unit in the field reports the functions of its firmware. Gives every unit of both links
// all of them over the link, for units that were started without them.
void OfferEveryFunction(sim::SimHidBackend& usb, sim::UdpUnitServer& lan);

}  // namespace zbrv::app
