// The demo environment: simulated units on both links and settings of its own.
#include "app/demo.h"

#include <QDir>

#include "discovery/host_probe.h"
#include "discovery/scan_options.h"
#include "model/device.h"
#include "platform/hid_backend.h"
#include "platform/settings.h"
#include "platform/udp_socket.h"
#include "platform/ui_hooks.h"
#include "sim/unit_setup.h"
#include "sim/units_file.h"

namespace zbrv::app {

// The application name holds a "/", so the folder gets a template of its own.
DemoEnvironment::DemoEnvironment() : folder_(QDir::tempPath() + "/zbrv-demo-XXXXXX") {}

DemoEnvironment::~DemoEnvironment() {
    if (installed_) {
        platform::SetHidBackend(nullptr);
        platform::SetSettings(nullptr);
    }
    server_.Stop();
}

std::string DemoEnvironment::SettingsPath() const { return folder_.filePath("zbrv-demo.ini").toStdString(); }

namespace {

void OfferEveryFunctionOn(Device& device) {
    if (!device.Connect(false)) return;
    for (size_t offset : {kHeadMaskOffset + 4, kHeadFunctionMaskOffset})
        (void)device.SetParameter(0xFFFFFFFFu, 4, SetupSection::Head, Layout(SetupSection::Head).imageOffset + offset);
    device.Disconnect();
}

}  // namespace

void OfferEveryFunction(sim::SimHidBackend& usb, sim::UdpUnitServer& lan) {
    platform::ScriptedUiHooks quiet;  // a unit that refuses stays as it is
    platform::ScopedUi scopedUi(quiet);
    for (size_t index = 0; index < usb.Units().size(); ++index) {
        Device device(&usb);
        device.Port().Enumerate();
        if (device.AttachHid(static_cast<int>(index))) OfferEveryFunctionOn(device);
        device.Port().CloseIfOpen();
    }
    for (size_t index = 0; index < lan.UnitCount(); ++index) {
        DeviceInfo unit;
        std::string error;
        // Probed the way a refresh probes listed hosts: the answer is then reached by unicast.
        if (!ProbeHost(lan.HostText(index), unit, true, error, 500)) continue;
        unit.hostText = lan.HostText(index);  // the unit's port is not 8051
        Device device(&usb);
        device.AttachEthernet(unit);
        OfferEveryFunctionOn(device);
    }
}

bool DemoEnvironment::Start(std::string& error) { return Start(sim::DefaultUnits(), error); }

bool DemoEnvironment::Start(std::vector<sim::UnitSpec> units, std::string& error) {
    if (!folder_.isValid()) {
        error = "Can't create a folder for the demo settings";
        return false;
    }
    // Nothing the demo does may leave this computer.
    platform::SetBroadcastAllowed(false);
    for (sim::UnitSpec& unitSpec : units) {
        sim::OfferEveryFunction(unitSpec);
        auto unit = std::make_shared<sim::Unit>(unitSpec);
        if (unitSpec.link == sim::Link::Usb)
            usb_.AddUnit(unit);
        else
            server_.AddUnit(unit);
    }
    sim::UdpServerOptions options;
    options.port = 0;
    if (!server_.Start(options)) {
        error = server_.Error();
        return false;
    }
    settings_ = std::make_unique<platform::QtSettings>(SettingsPath());
    ScanOptions scan;
    scan.scanUsb = true;
    scan.doBroadcast = false;
    scan.useList = true;
    for (size_t index = 0; index < server_.UnitCount(); ++index) scan.hostText += server_.HostText(index) + "\n";
    StoreScanOptions(*settings_, scan);
    settings_->Sync();
    platform::SetSettings(settings_.get());
    platform::SetHidBackend(&usb_);
    installed_ = true;
    return true;
}

}  // namespace zbrv::app
