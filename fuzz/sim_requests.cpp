// Arbitrary bytes as requests to an emulated unit, over both links: whatever arrives, the
// unit answers within its frame limits and never crashes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/clock.h"
#include "sim/unit.h"

namespace {

// The first byte picks the unit; then requests follow as [length, bytes...], the top bit of
// the length choosing USB (a report frame) or UDP (a datagram).
zbrv::sim::UnitSpec SpecFor(uint8_t choice) {
    static const char* const kPresets[] = {"current", "moved", "old", "oversize"};
    zbrv::sim::UnitSpec unitSpec;
    unitSpec.preset = kPresets[choice & 3];
    unitSpec.mac = {2, 0x5A, 0x42, 0, 0, 1};
    unitSpec.restartDelayMs = 0;  // restarts finish at once, so later requests still reach it
    unitSpec.startInBootLoader = (choice & 4) != 0;
    unitSpec.profiles = (choice & 8) == 0;
    unitSpec.secondary.present = (choice & 16) != 0;
    unitSpec.scrambled = (choice & 32) != 0;
    if (choice & 64) unitSpec.password = "pw";
    unitSpec.info = {{"MODE", "B"}, {"GROUP", "1"}, {"SYSNAME", "Fuzz"}};
    return unitSpec;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// Every unit the first byte can pick, built once; each input starts from a copy.
std::array<std::unique_ptr<zbrv::sim::Unit>, 128>& Prototypes() {
    static std::array<std::unique_ptr<zbrv::sim::Unit>, 128> units;
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zbrv::platform::FakeClock clock;
    zbrv::platform::ScopedClock useClock(clock);
    for (size_t choice = 0; choice < Prototypes().size(); ++choice)
        Prototypes()[choice] = std::make_unique<zbrv::sim::Unit>(SpecFor(static_cast<uint8_t>(choice)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zbrv::sim;
    if (size < 1) return 0;
    zbrv::platform::FakeClock clock;
    zbrv::platform::ScopedClock useClock(clock);
    const std::unique_ptr<Unit> copy = Prototypes()[data[0] & 127]->Clone();
    Unit& unit = *copy;
    size_t at = 1;
    while (at < size) {
        const bool usb = (data[at] & 0x80) != 0;
        const size_t length = std::min<size_t>(data[at] & 0x7F, size - at - 1);
        const uint8_t* request = data + at + 1;
        at += 1 + length;
        if (usb) {
            const Reply reply = unit.HandleReport(request, length);
            for (const auto& report : reply.packets) Check(!report.empty() && report.size() <= 64);
        } else {
            const Reply reply = unit.HandleDatagram(request, length);
            for (const auto& datagram : reply.packets) Check(datagram.size() >= 22 && datagram.size() <= 22 + 1 + 4095);
        }
    }
    // The records keep their size whatever was written.
    Check(!unit.ConfigRecord().empty());
    return 0;
}
