// The USB port: finds the units among the system's HID interfaces, opens one, and moves
// 65-byte reports (report ID 0 and a 64-byte frame) with a time-out.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid_backend.h"

namespace zbrv {

inline constexpr size_t kHidReportSize = 65;
inline constexpr size_t kHidFrameSize = 64;
inline constexpr size_t kMaxHidUnits = 10;
inline constexpr uint16_t kUnitVendorId = 0x16C0;
inline constexpr uint16_t kFirstUnitProductId = 0x08CA;
inline constexpr uint16_t kLastUnitProductId = 0x08CD;
inline constexpr uint16_t kUnitUsagePage = 0xFF00;
inline constexpr uint16_t kUnitUsage = 1;
// The udev rule the package installs so that the user at the seat may open the units.
inline constexpr const char* kUdevRuleName = "70-zbrv-units.rules";

class HidPort {
public:
    // `backend` null: the backend current at each call (platform::CurrentHidBackend()).
    explicit HidPort(platform::HidBackend* backend = nullptr) : backend_(backend) {}
    HidPort(const HidPort&) = delete;
    HidPort& operator=(const HidPort&) = delete;

    uint32_t timeoutMs = 1000;

    // Rebuilds the list of units (at most 10, each path once) and returns its length. The
    // unit number that the other calls take is the place in this list.
    int Enumerate();
    int Count() const { return static_cast<int>(paths_.size()); }
    const std::vector<std::string>& Paths() const { return paths_; }

    [[nodiscard]] bool GetProductString(int unitNumber, std::string& text, size_t maxChars);
    [[nodiscard]] bool Open(int unitNumber);
    [[nodiscard]] bool EnsureOpen(int unitNumber);
    // Why the last Open failed, in words for the operator: empty when the unit number has no
    // unit or the system gave no reason; a refused permission names the udev rule.
    const std::string& OpenProblem() const { return openProblem_; }
    bool Close();
    bool CloseIfOpen();
    bool IsOpen() const { return handle_ != nullptr; }
    uint32_t SetTimeout(uint32_t ms);

    // Sends `length` (at most 64) frame bytes in one report; true only when all 65 bytes went.
    [[nodiscard]] bool WriteReport(const uint8_t* frame, size_t length);
    // Reads one report; true only when exactly 65 bytes arrived.
    [[nodiscard]] bool ReadReport();
    // The 64 frame bytes of the last report read.
    const uint8_t* IncomingFrame() const { return incoming_.data() + 1; }
    const std::array<uint8_t, kHidReportSize>& OutgoingReport() const { return outgoing_; }

private:
    platform::HidBackend& Backend() const;

    platform::HidBackend* backend_;
    std::vector<std::string> paths_;
    std::unique_ptr<platform::HidDeviceHandle> handle_;
    std::string openProblem_;
    std::array<uint8_t, kHidReportSize> outgoing_{};
    std::array<uint8_t, kHidReportSize> incoming_{};
};

}  // namespace zbrv
