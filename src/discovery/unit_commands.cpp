// Text and special commands to many units.
#include "discovery/unit_commands.h"

#include <algorithm>
#include <cstdio>

#include "link/answer_wait.h"
#include "link/record_transfer.h"
#include "link/udp_channel.h"

namespace zbrv {

namespace {

// Passed to Exchange as its attempt count for each special command.
constexpr unsigned kSpecialAttempts = 2;
// Rounds of sending a group and asking each unit whether it shows it.
constexpr unsigned kGroupRounds = 6;

// Each call opens its own channel; success means Exchange returned a positive count for an answer
// matching kExpectControlAnswer, and on failure `error` takes the channel's text.
bool SendSpecial(const DeviceInfo& unit, uint8_t subCommand, const std::vector<uint8_t>& payload, std::string& error) {
    std::vector<uint8_t> datagram = DatagramTo(&unit, kPacketControl);
    datagram.push_back(subCommand);
    datagram.insert(datagram.end(), payload.begin(), payload.end());
    UdpChannel channel;
    uint8_t reply[kDatagramBufferSize];
    if (channel.Exchange(unit, datagram.data(), datagram.size(), kExpectControlAnswer, reply, sizeof reply,
                         kSpecialAttempts) > 0)
        return true;
    error = channel.Error();
    return false;
}

// Special command to each unit in order; `skipProtected` leaves protected units out.
bool SendSpecialToUnits(const std::vector<DeviceInfo>& units, uint8_t subCommand, const std::vector<uint8_t>& payload,
                        bool skipProtected, std::string& error) {
    // Protected units skipped by `skipProtected` cost nothing, so a list of protected units only
    // still returns true with nothing sent.
    error.clear();
    if (units.empty()) {
        error = "Device list is empty";
        return false;
    }
    for (const DeviceInfo& unit : units) {
        if (skipProtected && unit.isProtected) continue;
        if (!SendSpecial(unit, subCommand, payload, error)) return false;
    }
    return true;
}

}  // namespace

// The text is appended without a terminator; a scrambling unit gets "E;" followed by the scrambled
// text.
std::vector<uint8_t> BuildTextCommand(const DeviceInfo& unit, const std::string& text) {
    std::vector<uint8_t> datagram = DatagramAddressedTo(unit, kPacketText);
    const std::string payload = unit.scrambled ? "E;" + Scramble(text) : text;
    datagram.insert(datagram.end(), payload.begin(), payload.end());
    return datagram;
}

std::string PasswordCommandText(const std::string& password) {
    // %X gives uppercase hex without leading zeros; with at most 8 digits after "Password:", the
    // 32-byte buffer leaves room. An empty password gives "Password:5C3E91A7".
    const uint32_t code = password.empty() ? kNoPasswordCode : PasswordCode(password);
    char text[32];
    std::snprintf(text, sizeof text, "Password:%X", static_cast<unsigned>(code));
    return text;
}

bool SendTextToUnits(const std::vector<DeviceInfo>& units, const std::string& text, std::string& error) {
    error.clear();
    if (units.empty()) {
        error = "Device list is empty";
        return false;
    }
    UdpChannel channel;
    // One pair of sockets serves every unit; if opening fails, no datagram is sent and the
    // channel's error is returned.
    bool sent = channel.OpenSockets();
    for (auto unit = units.begin(); sent && unit != units.end(); ++unit) {
        // A protected unit is skipped without a failure, so the result only reflects the units
        // actually sent to.
        if (unit->isProtected) continue;
        const std::vector<uint8_t> datagram = BuildTextCommand(*unit, text);
        // Units take text commands without an answer.
        if (!SameSubnet(unit->ipText) && unit->reachByBroadcast)
            sent = channel.SendBroadcast(datagram.data(), datagram.size(), false);
        else
            sent = channel.SendUnicast(unit->AddressText(), datagram.data(), datagram.size(), false);
    }
    channel.CloseSockets();
    // `error` was cleared on entry, so a failed send always reports the channel's error text.
    if (!sent && error.empty()) error = channel.Error();
    return sent;
}

bool SendGroup(const std::vector<DeviceInfo>& units, uint8_t group, std::string& error) {
    return SendTextToUnits(units, "Group:" + std::to_string(group), error);
}

// Only unprotected units are tracked; with none, plain SendGroup runs on the whole list, which
// sends nothing and fails only for an empty list.
bool SendGroupConfirmed(const std::vector<DeviceInfo>& units, uint8_t group, std::string& error) {
    std::vector<DeviceInfo> pending;
    for (const DeviceInfo& unit : units)
        if (!unit.isProtected) pending.push_back(unit);
    if (pending.empty()) return SendGroup(units, group, error);
    for (unsigned round = 0; round < kGroupRounds && !pending.empty(); ++round) {
        if (!SendGroup(pending, group, error)) return false;
        std::vector<DeviceInfo> unconfirmed;
        for (DeviceInfo& unit : pending) {
            // A unit without a GROUP value is left out of `unconfirmed`, so it counts as done
            // after the first send.
            if (unit.Info("GROUP").empty()) continue;
            UdpChannel channel;
            channel.timeoutMs = AnswerWaitMs();
            bool shows = false;
            // Info is asked again until RefreshInfo succeeds, at most six times; the first
            // successful reply decides, and the loop ends whether or not the group is shown.
            for (unsigned ask = 0; ask < kGroupRounds && !shows; ++ask) {
                if (!RefreshInfo(channel, unit)) continue;
                const std::vector<int> groups = unit.GroupList();
                shows = std::find(groups.begin(), groups.end(), group) != groups.end();
                break;
            }
            if (!shows) unconfirmed.push_back(unit);
        }
        // `unit` is a copy in `pending`, so its refreshed info travels into the next round and
        // into the error text.
        pending = std::move(unconfirmed);
    }
    if (pending.empty()) return true;
    error = "Group " + std::to_string(group) + " not confirmed by:";
    for (const DeviceInfo& unit : pending) error += " " + unit.MacText();
    return false;
}

bool SendPassword(const std::vector<DeviceInfo>& units, const std::string& password, std::string& error) {
    return SendTextToUnits(units, PasswordCommandText(password), error);
}

bool Identify(const std::vector<DeviceInfo>& units, bool on, std::string& error) {
    return SendSpecialToUnits(units, kSpecialIdentify, {static_cast<uint8_t>(on ? 1 : 0)}, true, error);
}

bool RebootUnits(const std::vector<DeviceInfo>& units, std::string& error) {
    return SendSpecialToUnits(units, kSpecialReboot, {}, false, error);
}

// The single unit goes through the same list functions, so protected units and the empty-list
// error follow their rules; an enum value outside the switch gives false with `error` untouched.
bool SendOperationToUnit(UnitOperation operation, const DeviceInfo& unit, uint8_t group, const std::string& password,
                         std::string& error) {
    const std::vector<DeviceInfo> one{unit};
    switch (operation) {
        case UnitOperation::AssignGroup:
            return SendGroup(one, group, error);
        case UnitOperation::SetPassword:
            return SendPassword(one, password, error);
        case UnitOperation::IdentStart:
            return Identify(one, true, error);
        case UnitOperation::IdentStop:
            return Identify(one, false, error);
        case UnitOperation::Reboot:
            return RebootUnits(one, error);
    }
    return false;
}

bool SendRecoverCommand(std::string& error) {
    error.clear();
    // A default-constructed DeviceInfo is the target, with the one-byte payload 1 after the
    // sub-command.
    return SendSpecial(DeviceInfo{}, kSpecialRecover, {1}, error);
}

}  // namespace zbrv
