// A units file given to the command line (--sim-usb UNITSFILE): refused with a message, or
// its USB units are plugged in as the command line does it and each one can be listed,
// opened and asked for its firmware version without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/command_protocol.h"
#include "link/flash_commands.h"
#include "link/hid_port.h"
#include "platform/clock.h"
#include "sim/hid_backend.h"
#include "sim/units_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zbrv;
    std::vector<sim::UnitSpec> units;
    std::string error;
    if (!sim::ParseUnitsFile(std::string(reinterpret_cast<const char*>(data), size), units, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    size_t usbUnits = 0;
    for (const sim::UnitSpec& unitSpec : units) usbUnits += unitSpec.link == sim::Link::Usb ? 1 : 0;
    // Delays a file asks for pass on a fake clock.
    platform::FakeClock clock;
    platform::ScopedClock useClock(clock);
    sim::SimHidBackend backend;
    backend.AddUsbUnits(units);
    HidPort port(&backend);
    const int listed = port.Enumerate();
    if (listed < 0 || static_cast<size_t>(listed) > std::min(usbUnits, kMaxHidUnits)) std::abort();
    for (int i = 0; i < listed; ++i) {
        std::string product;
        (void)port.GetProductString(i, product, 64);
        if (!port.Open(i)) continue;
        HidProtocol protocol(&port);
        uint16_t version = 0;
        (void)Identify(protocol, &version);
        port.Close();
    }
    return 0;
}
