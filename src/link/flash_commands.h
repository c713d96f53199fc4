// The unit-control commands of the 'E' family: versions, boot loader state, flash read
// and program, start commands with reconnection, product code, chip ID, secondary flash.
#pragma once
#include <cstddef>
#include <cstdint>

#include "link/command_protocol.h"

namespace zbrv {

inline constexpr uint16_t kBootLoaderVersionBit = 0x8000;
inline constexpr size_t kFlashReadBlock = 52;
inline constexpr uint32_t kChipIdAddress = 0xFFFFF240;
// How long a HID reconnection after a start command may take.
inline constexpr uint32_t kReconnectLimitMs = 60000;

// Start command sub-codes.
inline constexpr uint8_t kStartApplication = 19;
inline constexpr uint8_t kStartBootLoader = 20;
inline constexpr uint8_t kReboot = 23;

[[nodiscard]] bool GetFirmwareVersion(CommandProtocol& protocol, uint16_t& version);
// GetFirmwareVersion that also sets `identified`; a failure clears the frame.
[[nodiscard]] bool Identify(HidProtocol& protocol, uint16_t* version = nullptr);
[[nodiscard]] bool IsBootLoaderRunning(CommandProtocol& protocol, uint8_t& running);
[[nodiscard]] bool GetBootApplicationStart(CommandProtocol& protocol, uint32_t& address);
[[nodiscard]] bool GetRestartDelay(CommandProtocol& protocol, uint32_t& delayMs);
// HID only ('E' 22); over Ethernet the Boot-ROM version is control request 3.
[[nodiscard]] bool GetBootRomVersion(HidProtocol& protocol, uint16_t& version);
[[nodiscard]] bool GetSecondaryVersion(CommandProtocol& protocol, uint16_t& version);

[[nodiscard]] bool ReadFlash(CommandProtocol& protocol, uint32_t address, uint8_t* dst, size_t length);
// Fills the unit's programming buffer in blocks, then programs it at `address`.
[[nodiscard]] bool ProgramFlash(CommandProtocol& protocol, uint32_t address, const uint8_t* src, size_t length);
[[nodiscard]] bool ReadChipId(CommandProtocol& protocol, uint8_t id[4]);

// One start command ('E' 19, 20 or 23) without waiting for the unit to come back.
[[nodiscard]] bool SendStartCommand(CommandProtocol& protocol, uint8_t sub);
// HID: restart delay, start command, then enumerate until exactly one unit is there and
// answers (at most 60 s); the port ends open on unit 0.
[[nodiscard]] bool StartApplication(HidProtocol& protocol);
[[nodiscard]] bool StartBootLoader(HidProtocol& protocol);
[[nodiscard]] bool Reboot(HidProtocol& protocol);
// Ethernet: restart delay, 'E' 19, then the version probe until the unit answers.
[[nodiscard]] bool StartApplication(EthernetCommandPort& port);
// Ethernet forms that travel as control requests (boot loader 6, reboot 1, version 3);
// they do not wait for the unit to come back.
[[nodiscard]] bool StartBootLoader(EthernetCommandPort& port);
[[nodiscard]] bool Reboot(EthernetCommandPort& port);
[[nodiscard]] bool GetBootRomVersion(EthernetCommandPort& port, uint32_t& version);

// HID: byte 13 of the application's flash head.
[[nodiscard]] bool ReadProductCode(HidProtocol& protocol, uint8_t& code);

[[nodiscard]] bool SecondaryQuery(CommandProtocol& protocol, uint8_t& first, uint8_t& second);
[[nodiscard]] bool SecondaryWrite(CommandProtocol& protocol, uint32_t address, const uint8_t* data, uint16_t count,
                                  uint32_t timeoutMs);
[[nodiscard]] bool SecondaryWriteWords(CommandProtocol& protocol, uint16_t count, const uint16_t* words,
                                       uint32_t timeoutMs);
[[nodiscard]] bool SecondaryCommandA(CommandProtocol& protocol);
[[nodiscard]] bool SecondaryCommandB(CommandProtocol& protocol);

}  // namespace zbrv
