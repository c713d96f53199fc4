// In-process USB units: a written report is answered at once and the answer waits in the
// handle's input queue, as the units' answers wait in the system's HID queue.
#include "sim/hid_backend.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>

#include "platform/clock.h"

namespace zbrv::sim {

namespace {

constexpr uint16_t kVendorId = 0x16C0;
constexpr uint16_t kUsagePage = 0xFF00;
constexpr uint16_t kUsage = 0x0001;
// Every answer that Write queues is padded or cut to this size, and its first byte is left zero.
constexpr size_t kReportSize = 65;  // report ID and 64 frame bytes

}  // namespace

// The backend's list and every open handle share the slot. A handle still sees plugged go false
// after RemoveUnit erases the slot or the backend is destroyed. The flag is atomic because handles
// read it without the backend's mutex.
struct SimHidBackend::Slot {
    std::shared_ptr<Unit> unit;
    std::string path;
    std::atomic<bool> plugged{true};
};

namespace {

// Each handle keeps its own answer queue under its own mutex, so answers to reports written
// through one handle are read only through that handle.
class SimHidHandle final : public platform::HidDeviceHandle {
public:
    SimHidHandle(std::shared_ptr<SimHidBackend::Slot> slot, uint32_t generation)
        : slot_(std::move(slot)), generation_(generation) {}

    int Write(const uint8_t* report, size_t length, uint32_t) override {
        // Byte 0 is the report ID, so at least one frame byte must follow it.
        if (!Alive() || report == nullptr || length < 2) return -1;
        // The unit always gets a full 64-byte frame. A 10-byte write gives 9 frame bytes and 55
        // zeros, and a longer write is cut.
        uint8_t frame[kReportSize - 1]{};
        std::copy_n(report + 1, std::min(length - 1, sizeof frame), frame);
        const Reply reply = slot_->unit->HandleReport(frame, sizeof frame);
        // The fault flag is read once and applies to every packet of this reply.
        const bool shortReads = slot_->unit->GetFaults().shortAnswer;
        // All packets of one reply are ready at the same time: the write time plus the reply's
        // delay.
        const uint64_t readyAt = platform::CurrentClock().NowMs() + reply.delayMs;
        std::lock_guard lock(mutex_);
        for (const std::vector<uint8_t>& packet : reply.packets) {
            Pending pending;
            pending.report.assign(kReportSize, 0);
            std::copy_n(packet.begin(), std::min(packet.size(), kReportSize - 1), pending.report.begin() + 1);
            // With the short-answer fault the last byte is dropped, so a read returns 64 bytes
            // instead of 65.
            if (shortReads) pending.report.pop_back();
            pending.readyAtMs = readyAt;
            queue_.push_back(std::move(pending));
        }
        // The whole length counts as written, even the bytes past the frame that the unit never
        // saw.
        return static_cast<int>(length);
    }

    int Read(uint8_t* report, size_t capacity, uint32_t timeoutMs) override {
        platform::Clock& clock = platform::CurrentClock();
        std::unique_lock lock(mutex_);
        const uint64_t now = clock.NowMs();
        // Answers already queued from a unit that has gone are still delivered. Only an empty
        // queue reports the loss.
        if (queue_.empty() && !Alive()) return -1;  // unplugged or restarted: the device is gone
        // An answer due after now plus the time-out counts as not arrived. For example, an answer
        // due in 300 ms with a 100 ms time-out makes this read sleep 100 ms and return 0.
        if (queue_.empty() || queue_.front().readyAtMs > now + timeoutMs) {
            // Nothing arrives within the time-out; a late answer stays queued for the next read.
            lock.unlock();
            clock.SleepMs(timeoutMs);
            return 0;
        }
        Pending pending = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        // The lock is released before sleeping so that writes are not held up. The check above
        // bounds this sleep by the time-out.
        if (pending.readyAtMs > now) clock.SleepMs(static_cast<uint32_t>(pending.readyAtMs - now));
        // A buffer smaller than the report gets only the first bytes, and the rest of the report
        // is lost.
        const size_t n = std::min(capacity, pending.report.size());
        std::copy_n(pending.report.begin(), n, report);
        return static_cast<int>(n);
    }

    bool GetProductString(std::string& text) override {
        // Only the plugged flag is checked, not the generation, so a handle opened before a
        // restart still gets the text.
        if (!slot_->plugged) return false;
        text = slot_->unit->Spec().usbProductString;
        return true;
    }

private:
    // A unit that was unplugged or restarted since the open is gone for this handle.
    bool Alive() const { return slot_->plugged && slot_->unit->Generation() == generation_ && slot_->unit->Present(); }

    struct Pending {
        std::vector<uint8_t> report;
        uint64_t readyAtMs = 0;
    };
    std::shared_ptr<SimHidBackend::Slot> slot_;
    uint32_t generation_;
    std::mutex mutex_;
    std::deque<Pending> queue_;
};

// Opening a decoy interface gets a handle that moves nothing.
class DeadHandle final : public platform::HidDeviceHandle {
public:
    int Write(const uint8_t*, size_t, uint32_t) override { return -1; }
    // The read takes the whole time-out on the current clock and returns 0, like a read where
    // nothing arrives.
    int Read(uint8_t*, size_t, uint32_t timeoutMs) override {
        platform::CurrentClock().SleepMs(timeoutMs);
        return 0;
    }
    bool GetProductString(std::string& text) override {
        text.clear();
        return false;
    }
};

}  // namespace

SimHidBackend::SimHidBackend() = default;

SimHidBackend::~SimHidBackend() {
    // Handles that outlive the backend then fail instead of reaching their unit.
    for (const std::shared_ptr<Slot>& slot : slots_) slot->plugged = false;
}

void SimHidBackend::AddUnit(std::shared_ptr<Unit> unit) {
    auto slot = std::make_shared<Slot>();
    slot->unit = std::move(unit);
    std::lock_guard lock(mutex_);
    // The counter only grows, so a removed unit's path is never given to a later unit of this
    // backend.
    slot->path = "sim-usb:" + std::to_string(nextPath_++);
    slots_.push_back(std::move(slot));
}

void SimHidBackend::AddUsbUnits(const std::vector<UnitSpec>& unitSpecs) {
    for (const UnitSpec& unitSpec : unitSpecs)
        if (unitSpec.link == Link::Usb) AddUnit(std::make_shared<Unit>(unitSpec));
}

void SimHidBackend::RemoveUnit(const std::shared_ptr<Unit>& unit) {
    std::lock_guard lock(mutex_);
    for (auto it = slots_.begin(); it != slots_.end();) {
        // Pointers are compared, so only slots holding this very unit are removed.
        if ((*it)->unit == unit) {
            (*it)->plugged = false;
            // Open handles keep the slot alive through their own pointer and see the cleared flag.
            it = slots_.erase(it);
        } else {
            ++it;
        }
    }
}

void SimHidBackend::AddDecoy(const platform::HidInterfaceEntry& entry) {
    std::lock_guard lock(mutex_);
    decoys_.push_back(entry);
}

std::vector<std::shared_ptr<Unit>> SimHidBackend::Units() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Unit>> units;
    for (const std::shared_ptr<Slot>& slot : slots_) units.push_back(slot->unit);
    return units;
}

std::string SimHidBackend::PathOf(const std::shared_ptr<Unit>& unit) const {
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<Slot>& slot : slots_)
        if (slot->unit == unit) return slot->path;
    return {};
}

std::vector<platform::HidInterfaceEntry> SimHidBackend::Enumerate() {
    std::lock_guard lock(mutex_);
    std::vector<platform::HidInterfaceEntry> entries;
    for (const std::shared_ptr<Slot>& slot : slots_)
        if (slot->unit->Present())
            entries.push_back({slot->path, kVendorId, slot->unit->Spec().usbProductId, kUsagePage, kUsage});
    entries.insert(entries.end(), decoys_.begin(), decoys_.end());
    return entries;
}

std::unique_ptr<platform::HidDeviceHandle> SimHidBackend::Open(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<Slot>& slot : slots_) {
        if (slot->path != path || !slot->unit->Present()) continue;
        // The caller gets a null handle with errno set to EACCES.
        if (!slot->unit->Spec().usbPermission) {
            errno = EACCES;
            return nullptr;
        }
        return std::make_unique<SimHidHandle>(slot, slot->unit->Generation());
    }
    // Units are checked first, so a decoy sharing a unit's path opens only while that unit is not
    // present.
    for (const platform::HidInterfaceEntry& decoy : decoys_)
        if (decoy.path == path) return std::make_unique<DeadHandle>();
    // An unknown path gives a null handle and leaves errno as it was.
    return nullptr;
}

}  // namespace zbrv::sim
