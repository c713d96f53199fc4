// Commands to many LAN units at once: text commands (group, password) and the one-byte
// special commands (identification, reboot, recovery).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/ksb_table.h"
#include "link/device_info.h"

namespace zbrv {

// Sub-commands of the special commands (kPacketControl datagrams).
inline constexpr uint8_t kSpecialIdentify = 0;
inline constexpr uint8_t kSpecialReboot = 1;
inline constexpr uint8_t kSpecialRecover = 9;
// Units store this code for "no password"; a plain 0 would leave the old password set.
inline constexpr uint32_t kNoPasswordCode = 0x5C3E91A7;

// The datagram of a text command: header addressed to the unit's MAC, then the text
// (scrambled behind "E;" for a unit that scrambles its info text).
std::vector<uint8_t> BuildTextCommand(const DeviceInfo& unit, const std::string& text);
// "Password:%X" with the code of `password`, or of kNoPasswordCode when it is empty.
std::string PasswordCommandText(const std::string& password);

// Each sends to the units in order and stops at the first failure. False with `error` set
// when the list is empty ("Device list is empty") or a send fails. Protected units receive
// no text or identification commands. No answer is awaited for text commands; special
// commands wait for the unit's acknowledgement (2 attempts).
[[nodiscard]] bool SendTextToUnits(const std::vector<DeviceInfo>& units, const std::string& text, std::string& error);
[[nodiscard]] bool SendGroup(const std::vector<DeviceInfo>& units, uint8_t group, std::string& error);
// SendGroup, then asks each unit that reports a GROUP in its info text for its info again
// and sends the group once more to those that do not show it yet (a text command has no
// answer; on a poor network it may be lost). False with `error` naming the units that never
// showed the group. A unit without a GROUP pair cannot be checked and counts as done.
[[nodiscard]] bool SendGroupConfirmed(const std::vector<DeviceInfo>& units, uint8_t group, std::string& error);
[[nodiscard]] bool SendPassword(const std::vector<DeviceInfo>& units, const std::string& password, std::string& error);
[[nodiscard]] bool Identify(const std::vector<DeviceInfo>& units, bool on, std::string& error);
[[nodiscard]] bool RebootUnits(const std::vector<DeviceInfo>& units, std::string& error);
// One unit's part of a many-unit operation, with the datagrams the list sends it: the group
// or password text (no answer awaited; nothing for a protected unit), or the special command
// with its acknowledgement. False with `error` when the unit could not be reached.
[[nodiscard]] bool SendOperationToUnit(UnitOperation operation, const DeviceInfo& unit, uint8_t group,
                                       const std::string& password, std::string& error);
// Special command 9 with payload 1 to no particular unit, by broadcast: units with a
// broken network configuration answer scans again.
[[nodiscard]] bool SendRecoverCommand(std::string& error);

}  // namespace zbrv
