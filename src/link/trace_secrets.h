// Finds the unit's password code in the frames that read or write configuration memory,
// so that the frame trace masks exactly its bytes and shows the rest of a record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/frame_trace.h"

namespace zbrv {

// Where a unit keeps its password code in its configuration memory: m_System bytes 20..23.
inline constexpr size_t kPasswordCodeInSystem = 20;
inline constexpr size_t kPasswordCodeSize = 4;
// The record offset of m_System's table entry.
inline constexpr size_t kSystemEntryInRecord = 11;

struct PasswordCodePlace {
    uint16_t address = 0;              // configuration memory address of the code's first byte
    uint8_t size = kPasswordCodeSize;  // fewer where the unit's m_System ends inside the code
};

// A frame trace finder (platform::SecretFinder) for configuration reads and writes on both
// links. Over HID it follows each 'F' request to its answer; over UDP it finds the code of a
// record answer through the record's own table, and in parameter writes by `place`. With no
// `place` (not known yet), every configuration byte of an HID read or write and of a UDP
// parameter write is masked.
class PasswordCodeFinder {
public:
    explicit PasswordCodeFinder(std::optional<PasswordCodePlace> place) : place_(place) {}
    void operator()(platform::TraceLink link, platform::TraceDirection direction, std::span<const uint8_t> frame,
                    std::vector<bool>& hidden);

private:
    // Masks the bytes of `frame` from `at` on that carry configuration addresses
    // `address`.. (`count` of them) and belong to the code.
    void MarkConfiguration(std::span<const uint8_t> frame, size_t at, size_t address, size_t count,
                           std::vector<bool>& hidden) const;
    void HidRequest(std::span<const uint8_t> report, std::vector<bool>& hidden);
    void HidAnswer(std::span<const uint8_t> report, std::vector<bool>& hidden);
    void UdpRequest(std::span<const uint8_t> datagram, std::vector<bool>& hidden);
    void UdpAnswer(std::span<const uint8_t> datagram, std::vector<bool>& hidden);

    std::optional<PasswordCodePlace> place_;
    // The configuration bytes the last HID request asked for, and where its answer puts them.
    struct PendingRead {
        uint16_t address = 0;
        size_t count = 0;
        size_t dataAt = 0;
    };
    std::optional<PendingRead> pending_;
    bool recordAsked_ = false;
};

// The code's place in a record as a unit sends it (from address 0): through its m_System
// table entry and the section's own size. Empty when the record has no m_System reaching
// byte 20.
std::optional<PasswordCodePlace> PasswordCodeInRecord(std::span<const uint8_t> record);

}  // namespace zbrv
