// Reading and writing the unit's configuration and status memories over HID with the 'F'
// commands: single values, 57-byte blocks, chunked ranges, and the one-field write that
// every configuration page uses. The Ethernet forms are in record_transfer.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/command_protocol.h"

namespace zbrv {

inline constexpr size_t kParameterBlock = 57;
// No selector: the unit's current configuration.
inline constexpr int kNoSelector = -1;

[[nodiscard]] bool getCfgB(HidProtocol& protocol, uint16_t address, uint8_t& value);
[[nodiscard]] bool getCfgW(HidProtocol& protocol, uint16_t address, uint16_t& value);
[[nodiscard]] bool getStatB(HidProtocol& protocol, uint16_t address, uint8_t& value);
[[nodiscard]] bool setCfgB(HidProtocol& protocol, uint16_t address, uint8_t value);
[[nodiscard]] bool setCfgW(HidProtocol& protocol, uint16_t address, uint16_t value);
[[nodiscard]] bool setCfgL(HidProtocol& protocol, uint16_t address, uint32_t value);
// One block of at most 57 bytes.
[[nodiscard]] bool getCfgTlimited(HidProtocol& protocol, uint16_t address, uint16_t count, uint8_t* dst,
                                  int selector = kNoSelector);
[[nodiscard]] bool getStatTlimited(HidProtocol& protocol, uint16_t address, uint16_t count, uint8_t* dst);
[[nodiscard]] bool setCfgTlimited(HidProtocol& protocol, uint16_t address, const uint8_t* src, uint16_t count);
// 'F' 23: makes profile 1..10 the active one.
[[nodiscard]] bool SetProfileNumber(HidProtocol& protocol, uint8_t profile);

// Bytes start..end-1 between buffer and unit addresses address+start.., in 57-byte blocks
// in ascending order; start >= end fails without sending.
[[nodiscard]] bool GetRange(HidProtocol& protocol, uint8_t* dst, uint16_t address, size_t end, size_t start,
                            int selector = kNoSelector);
[[nodiscard]] bool GetStatRange(HidProtocol& protocol, uint8_t* dst, uint16_t address, size_t end, size_t start);
[[nodiscard]] bool SetRange(HidProtocol& protocol, const uint8_t* src, uint16_t address, size_t end, size_t start);
[[nodiscard]] bool GetByte(HidProtocol& protocol, uint16_t address, uint8_t& value);
[[nodiscard]] bool GetWord(HidProtocol& protocol, uint16_t address, uint16_t& value);

// Where a field lies: the section's unit address, its size field in the Setup image (one
// byte; two for m_Option), the section's and the field's offsets in the Setup image.
struct FieldPlace {
    uint16_t sectionAddress = 0;
    std::span<uint8_t> sectionSizeField;
    size_t sectionOffset = 0;
    size_t fieldOffset = 0;
};

// The section's size as its size field in the image holds it (0: not known yet).
size_t StoredSectionSize(const FieldPlace& place);
// Whether `length` bytes of the field lie inside a section of `sectionSize` bytes; a unit
// would put anything beyond into the section behind it.
bool FieldInSection(const FieldPlace& place, size_t length, size_t sectionSize);
inline constexpr const char* kFieldNotInUnit = "Parameter does not exist in device";

// Writes `size` (1, 2 or 4) low bytes of `value`. Succeeds without sending while no unit is
// identified or the unit has no such section; reads the section size first when it is
// still 0; refuses a field beyond the section with "Parameter does not exist in device".
[[nodiscard]] bool SetParameter(HidProtocol& protocol, uint32_t value, int size, const FieldPlace& place);
// The same for a run of bytes, written in 57-byte blocks.
[[nodiscard]] bool SetBlock(HidProtocol& protocol, const uint8_t* data, size_t length, const FieldPlace& place);

}  // namespace zbrv
