// Datagrams as a LAN unit answers them: info requests, text commands, control and special
// commands, record, parameter and profile requests, status reads and command frames.
#include <algorithm>
#include <cctype>

#include "link/device_info.h"
#include "model/record_bytes.h"
#include "sim/unit_impl.h"

namespace zbrv::sim {

namespace {

// A packet type no request is answered with (the wrong-answer-type fault).
constexpr uint8_t kForeignType = 0x7E;

// "Password:" carries the code in hexadecimal; false when the text is not 1..8 hex digits.
bool ParseHexCode(const std::string& text, uint32_t& code) {
    // Accepts 1 to 8 hex digits of either case, so the value always fits in 32 bits; for example
    // "1a2B" gives 0x1A2B, while nine digits or a non-hex character leave code untouched and
    // return false.
    if (text.empty() || text.size() > 8 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    code = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    return true;
}

}  // namespace

Reply Unit::Impl::Datagram(const uint8_t* datagram, size_t length) {
    Reply reply;
    // Addressed to one MAC: only that unit listens.
    if (length >= kPacketTypeAt && datagram[kAddressingAt] == kAddressedToTarget &&
        !std::equal(unitSpec.mac.begin(), unitSpec.mac.end(), datagram + kTargetMacAt))
        return reply;
    // A datagram too short to hold a type byte counts as an info request. Admit still sees it, and
    // the header-size check drops it afterwards.
    const uint8_t type = length > kPacketTypeAt ? PacketTypeOf(datagram) : kPacketInfo;
    if (!Admit(Transport::Udp, type, datagram, length) || length < kDatagramHeaderSize) return reply;
    reply.delayMs = faults.delayMs;

    const uint32_t carried = PasswordCodeOf(datagram);
    const uint32_t password = PasswordCode();
    // A password code of 0 means the unit is unprotected, so any carried code passes.
    const bool refused = password != 0 && carried != password;
    const uint8_t* payload = datagram + kPayloadCodeAt;
    const size_t payloadLength = length - kPayloadCodeAt;

    // Answers go back to the sender's MAC with the password code it sent.
    auto header = [&](uint8_t answerType) {
        // The answer goes to the sender's MAC and echoes the code the sender carried, not the
        // unit's own code. The mode byte reports the boot loader while the unit is in it.
        const DatagramHeader out = BuildHeader(answerType, unitSpec.mac, carried, UnitTarget(SenderMacOf(datagram)),
                                               state.inBootLoader ? kModeBootLoader : unitSpec.mode);
        return std::vector<uint8_t>(out.begin(), out.end());
    };
    auto send = [&](std::vector<uint8_t> packet) { reply.packets.push_back(std::move(packet)); };
    auto ack = [&](uint8_t status) {
        // An injected error status replaces the real one, masked to 6 bits. The acknowledged or
        // refused byte then follows the injected value.
        if (faults.errorStatus != 0) status = faults.errorStatus & 0x3F;
        std::vector<uint8_t> out = header(kPacketAcknowledge);
        out.push_back(status == kStatusOk ? kAcknowledged : kRefused);
        out.push_back(status);
        send(std::move(out));
    };

    // Info requests are answered even with a wrong password, in a reduced form.
    if (refused && type != kPacketInfo) {
        // Text commands are dropped silently; every other request learns that the unit is
        // protected, unless the unit ignores such requests too.
        if (type != kPacketText && !faults.ignoreWrongPassword) send(header(kPacketProtected));
        return reply;
    }

    switch (type) {
        case kPacketInfo: {
            std::string text = InfoText();
            if (refused) {
                // A stranger learns what the unit is, not how it is set up.
                text = "PRODUCT:" + std::to_string(unitSpec.product);
                // Only the MODE entry of the info table reaches a refused sender, after the
                // product number.
                for (const auto& [key, value] : unitSpec.info)
                    if (key == "MODE") text += ";MODE:" + value;
            }
            // The "E;" prefix marks scrambled text, the same prefix a text command may carry in
            // either letter case.
            if (unitSpec.scrambled) text = "E;" + Scramble(text);
            std::vector<uint8_t> out = header(refused ? kPacketProtected : kPacketInfo);
            out.insert(out.end(), text.begin(), text.end());
            send(std::move(out));
            break;
        }
        case kPacketText: {
            std::string text(payload, payload + payloadLength);
            if (text.size() >= 2 && (text[0] == 'E' || text[0] == 'e') && text[1] == ';')
                text = Unscramble(text.substr(2));
            const std::string group = "Group:";
            const std::string pass = "Password:";
            if (text.compare(0, group.size(), group) == 0) {
                const std::string value = text.substr(group.size());
                // Accepts decimal groups 0..255 of up to three digits. Re-formatting drops leading
                // zeros, so "007" sets group "7"; "256" or "1234" are ignored.
                if (!value.empty() && value.size() <= 3 && std::all_of(value.begin(), value.end(), ::isdigit) &&
                    std::stoi(value) <= 255)
                    SetGroup(std::to_string(std::stoi(value)));
            } else if (text.compare(0, pass.size(), pass) == 0) {
                uint32_t code = 0;
                // A code equal to kEmptyPasswordCode clears protection by storing 0. Malformed
                // codes leave the password as it was.
                if (ParseHexCode(text.substr(pass.size()), code))
                    SetPasswordCode(code == kEmptyPasswordCode ? 0 : code);
            }
            break;
        }
        case kPacketControl: {
            if (payloadLength < 1) break;
            const uint8_t code = payload[0];
            const bool hasArgument = payloadLength >= 2;
            const uint8_t argument = hasArgument ? payload[1] : 0;
            uint32_t result = 0;
            switch (code) {
                case 0:  // identification on / off
                case 2:  // test routine
                case 4:  // GPI trigger
                case 7:  // update indication
                    // Codes that need an argument get no answer when it is missing, as do unknown
                    // codes at the default label.
                    if (!hasArgument) return reply;
                    if (code == 0)
                        state.identifying = argument != 0;
                    else if (code == 2)
                        state.testRoutine = argument != 0;
                    else if (code == 4)
                        state.lastGpiTrigger = argument;
                    else
                        state.updateIndication = argument != 0;
                    break;
                case 1:
                case 6:
                    break;
                case 3:
                    result = unitSpec.bootRom;
                    break;
                case 9:
                    break;
                case 10:
                    state.readWrite = true;
                    break;
                default:
                    return reply;
            }
            std::vector<uint8_t> out = header(kPacketInfo);
            out.push_back(code);
            // The 32-bit result goes out least significant byte first; a boot ROM value of 0x1234
            // becomes 34 12 00 00.
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(result >> (8 * i)));
            send(std::move(out));
            // The restart starts only after the answer is queued, so the sender still gets the
            // answer.
            if (code == 1 || code == 6) BeginRestart(code == 6);
            break;
        }
        case kPacketRecord: {
            if (payloadLength < 1) break;
            const uint8_t request = payload[0];
            if (request == kRecordRead) {
                const uint8_t selector = payloadLength >= 2 ? payload[1] : 0;
                const std::vector<uint8_t>* record = nullptr;
                if (!state.inBootLoader)
                    record = selector == 0 ? &config : unitSpec.profiles ? ProfileRecord(selector - 1) : nullptr;
                std::vector<uint8_t> out = header(kPacketInfo);
                out.push_back(record ? kKindRecord : kKindNone);
                if (record) out.insert(out.end(), record->begin(), record->end());
                send(std::move(out));
            } else if (request == kParameterWrite) {
                // Items: u16 record offset, u8 length, data. All are checked before any is written.
                const uint8_t* items = payload + 1;
                const size_t itemsLength = payloadLength - 1;
                // Fewer than 4 item bytes is a bad argument without looking at any item.
                uint8_t status = itemsLength >= 4 ? kStatusOk : kStatusBadArgument;
                for (size_t at = 0; status == kStatusOk && at < itemsLength;) {
                    // Each item must hold its full header and its whole data inside the payload
                    // before its fields are read.
                    if (at + kItemDataAt > itemsLength || at + kItemDataAt + items[at + kItemLengthAt] > itemsLength) {
                        status = kStatusBadArgument;
                        break;
                    }
                    const uint16_t offset = le::Get16(items + at);
                    const size_t n = items[at + kItemLengthAt];
                    // A protected or out-of-range item stops the loop at its next test. This first
                    // pass writes nothing, so a failing batch leaves the configuration unchanged.
                    if (state.inBootLoader || offset < WritableFrom())
                        status = kStatusProtected;
                    else if (offset + n > config.size())
                        status = kStatusOutOfRange;
                    at += kItemDataAt + n;
                }
                // Runs only when every item passed. The result of WriteConfig is discarded because
                // the checks above already decided the status.
                for (size_t at = 0; status == kStatusOk && at < itemsLength;
                     at += kItemDataAt + items[at + kItemLengthAt])
                    (void)WriteConfig(le::Get16(items + at), items + at + kItemDataAt, items[at + kItemLengthAt]);
                if (status == kStatusOk && faults.rebootAfterWrites != 0 &&
                    ++parameterWrites == faults.rebootAfterWrites) {
                    // Gone before the acknowledge could leave.
                    BeginRestart(false);
                    // Leaving before ack means no acknowledge is sent for this write.
                    break;
                }
                ack(status);
            } else if (request == kProfileLoad || request == kProfileStore) {
                if (payloadLength < 2) break;
                // Both profile requests need a profile number byte and are acknowledged with the
                // status the load or store returns.
                ack(request == kProfileLoad ? LoadProfile(payload[1]) : StoreProfile(payload[1]));
            }
            break;
        }
        case kPacketStatus: {
            std::vector<uint8_t> out = header(kPacketInfo);
            // Outside the boot loader the answer carries the whole status record after
            // kKindRecord.
            out.push_back(state.inBootLoader ? kKindNone : kKindRecord);
            if (!state.inBootLoader) out.insert(out.end(), status.begin(), status.end());
            send(std::move(out));
            break;
        }
        case kPacketCommand: {
            if (payloadLength < 2) break;
            // Byte 22 is reserved; the frame follows.
            for (std::vector<uint8_t>& frame : CommandFrame(payload + 1, payloadLength - 1, Transport::Udp)) {
                std::vector<uint8_t> out = header(kPacketInfo);
                out.push_back(0);
                out.insert(out.end(), frame.begin(), frame.end());
                send(std::move(out));
            }
            break;
        }
        default:
            break;
    }

    // The answer faults touch every queued packet, including a refused info answer. The protected
    // answers above returned earlier and are not affected.
    for (std::vector<uint8_t>& packet : reply.packets) {
        if (faults.wrongAnswerType) {
            packet[kPacketTypeAt] = kForeignType;
            // An acknowledge also loses its acknowledged code, so the packet fails on both type
            // and code.
            if (packet.size() > kPayloadCodeAt && packet[kPayloadCodeAt] == kAcknowledged)
                packet[kPayloadCodeAt] = kForeignType;
        }
        // Shortened and lengthened answers differ from the right length by exactly one byte.
        if (faults.shortAnswer) packet.pop_back();
        if (faults.longAnswer) packet.push_back(0);
    }
    return reply;
}

}  // namespace zbrv::sim
