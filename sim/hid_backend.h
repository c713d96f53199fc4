// In-process USB units behind the HID backend interface: the demo and the tests install it
// in place of hidapi (platform::ScopedHidBackend).
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid_backend.h"
#include "sim/unit.h"

namespace zbrv::sim {

class SimHidBackend final : public platform::HidBackend {
public:
    SimHidBackend();
    ~SimHidBackend() override;

    // Plugs a unit in at the end of the bus. Its path stays the same while it is plugged in.
    void AddUnit(std::shared_ptr<Unit> unit);
    // Plugs in one unit for each USB unit of a units file, in its order; LAN units are
    // left out.
    void AddUsbUnits(const std::vector<UnitSpec>& unitSpecs);
    // Unplugs a unit; open handles to it fail from then on.
    void RemoveUnit(const std::shared_ptr<Unit>& unit);
    // Lists an interface that is not a unit's (another usage, vendor or product, or a second
    // collection of a unit's path). Opening a decoy path that is no unit's fails.
    void AddDecoy(const platform::HidInterfaceEntry& entry);
    std::vector<std::shared_ptr<Unit>> Units() const;
    std::string PathOf(const std::shared_ptr<Unit>& unit) const;

    // Units that are not restarting, then the decoys, in the order they were added.
    std::vector<platform::HidInterfaceEntry> Enumerate() override;
    std::unique_ptr<platform::HidDeviceHandle> Open(const std::string& path) override;

    struct Slot;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Slot>> slots_;
    std::vector<platform::HidInterfaceEntry> decoys_;
    unsigned nextPath_ = 0;
};

}  // namespace zbrv::sim
