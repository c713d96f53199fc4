// The list of units found on the LAN and the scan thread that fills it by one broadcast
// pass. A view owns one scanner, starts scans and is told by a callback when one ends.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "link/device_info.h"

namespace zbrv {

// What the last pass saw; for diagnostics and the benchmark.
struct ScanPassStatistics {
    size_t datagrams = 0;       // every datagram received
    size_t infoPackets = 0;     // of those, info packets merged or removed
    uint64_t mergeCpuNs = 0;    // CPU time spent parsing and merging answers
    uint64_t lastAnswerMs = 0;  // clock time of the last datagram (0 if none)
    uint64_t endMs = 0;         // clock time the pass ended
};

class DeviceScanner {
public:
    DeviceScanner();
    // Asks a running scan to stop and waits for its thread.
    ~DeviceScanner();
    DeviceScanner(const DeviceScanner&) = delete;
    DeviceScanner& operator=(const DeviceScanner&) = delete;

    // The list, ordered by DeviceInfo::Less. Every call holds the list lock throughout.
    void ClearUnits();
    // Overwrites the listed record of the same unit (same MAC text, or same address text
    // for a record without MAC) or inserts the record in order behind equal keys.
    void AddOrUpdate(const DeviceInfo& unit);
    // Removes the first listed record that is the same unit (DeviceInfo::SameUnit).
    void RemoveUnit(const DeviceInfo& unit);
    bool HasUnits() const;
    // Group 0: every record; otherwise those whose GROUP list holds `group`.
    std::vector<DeviceInfo> CopyUnits(uint8_t group = 0) const;
    // Every non-zero group number of every record, ascending, once each.
    std::vector<uint8_t> GroupSet() const;
    // The listed hosts that answered their probe: kept, and merged first into every scan.
    void SetSeeds(const std::vector<DeviceInfo>& seeds);

    // Configuration; only while no scan runs.
    void SetPassword(std::string_view text);
    uint32_t ScanPasswordCode() const { return passwordCode_; }
    // Called on the scan thread when a scan has ended.
    void SetCallback(std::function<void()> onFinished);
    // Answers of protected units remove the unit instead of listing it (on by default).
    void SetDropProtected(bool drop) { dropProtected_ = drop; }
    bool DropProtected() const { return dropProtected_; }
    // How long the network must stay silent before a pass ends (1000 ms).
    void SetSilentIntervalMs(uint32_t ms) { silentIntervalMs_ = ms; }
    uint32_t SilentIntervalMs() const { return silentIntervalMs_; }

    // Starts the scan thread: seeds, then one broadcast pass, then the callback. An empty
    // filter accepts every mode byte. False with LastError() when a scan runs already or
    // the thread cannot start.
    [[nodiscard]] bool StartScan(std::vector<uint8_t> modeFilter = {});
    bool IsBusy() const { return busy_; }
    // Ends the running pass after the datagram in hand.
    void RequestStop() { stopRequested_ = true; }
    // Blocks until no scan runs (command line, tests). Never call it from the callback.
    void WaitIdle();
    std::string LastError() const;
    ScanPassStatistics LastPassStatistics() const;

    // One broadcast pass on the calling thread (the scan thread's step). Merges the
    // answers into the list; the pass's end reason stays in LastError().
    void ScanOnce();
    // The merge of one received datagram, as the pass does it.
    void HandleDatagram(const uint8_t* bytes, size_t length, const std::string& senderText);

private:
    void AddOrUpdateLocked(const DeviceInfo& unit);
    void RemoveUnitLocked(const DeviceInfo& unit);
    void ClearUnitsLocked();
    void MergePendingLocked() const;
    void RunScan();
    void SetLastError(const std::string& text);

    mutable std::mutex lock_;
    // Whole records behind pointers so that an insertion moves pointers, not records.
    mutable std::vector<std::unique_ptr<DeviceInfo>> units_;
    // Records with a new MAC not yet sorted into `units_` (only while it is sorted by MAC);
    // merged before anything reads the list's order.
    mutable std::vector<std::unique_ptr<DeviceInfo>> pending_;
    // Every listed record with a MAC, by MAC: each MAC is listed at most once.
    std::unordered_map<uint64_t, DeviceInfo*> byMac_;
    size_t withoutMac_ = 0;
    // The list holds only records with a MAC, ascending by MAC: new records can be sorted
    // in as a batch.
    bool sortedByMac_ = true;

    std::vector<DeviceInfo> seeds_;
    std::vector<uint8_t> modeFilter_;
    std::function<void()> onFinished_;
    // The code for the next pass, set from the user-interface thread at any time, and the
    // code the running pass sent, which is what its answers are recorded with.
    std::atomic<uint32_t> passwordCode_{0};
    uint32_t passCode_ = 0;
    bool dropProtected_ = true;
    uint32_t silentIntervalMs_ = 1000;
    std::atomic<bool> busy_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> closing_{false};
    std::string lastError_;
    ScanPassStatistics statistics_;
    std::thread worker_;
};

}  // namespace zbrv
