// The demo: the configurator against simulated units only. USB units live in-process
// behind the HID backend; LAN units are served on loopback (127.0.0.2 and up, one
// ephemeral port) and reached through the listed hosts. The demo keeps its settings in an
// INI file of its own and never broadcasts.
#pragma once
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "platform/qt/qt_settings.h"
#include "sim/hid_backend.h"
#include "sim/udp_server.h"

namespace zbrv::app {

class DemoEnvironment {
public:
    DemoEnvironment();
    // Uninstalls the backend and the settings and stops the units.
    ~DemoEnvironment();
    DemoEnvironment(const DemoEnvironment&) = delete;
    DemoEnvironment& operator=(const DemoEnvironment&) = delete;

    // Starts the units and installs the simulated HID backend and the demo settings.
    [[nodiscard]] bool Start(std::string& error);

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
// all of them so that the page choice has something to choose from.
void OfferEveryFunction(sim::SimHidBackend& usb, sim::UdpUnitServer& lan);

// Pictures of the main views against the demo units, written as PNG files into `folder`.
// Returns the process exit status.
int RunScreenshots(const std::string& folder);

}  // namespace zbrv::app
