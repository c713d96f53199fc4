// The password code in configuration frames: 'F' reads and writes over HID, record answers
// and parameter writes over UDP.
#include "link/trace_secrets.h"

#include <algorithm>

#include "link/datagram.h"
#include "link/hid_port.h"

namespace zbrv {

namespace {

using platform::TraceDirection;
using platform::TraceLink;

// An HID report: the report ID, then the frame (length, letter, sub-command, arguments).
constexpr size_t kReportLetterAt = 2;
constexpr size_t kReportSubAt = 3;
constexpr size_t kReportArgumentsAt = 4;
// The 'F' sub-commands that carry configuration bytes.
constexpr uint8_t kGetCfgB = 3;
constexpr uint8_t kGetCfgW = 4;
constexpr uint8_t kSetCfgB = 6;
constexpr uint8_t kSetCfgW = 7;
constexpr uint8_t kSetCfgL = 8;
constexpr uint8_t kGetCfgBlock = 12;
constexpr uint8_t kSetCfgBlock = 19;
constexpr uint8_t kGetCfgBlockStored = 22;
// Answers: a value right behind the echo; block data behind the echo and the status.
constexpr size_t kAnswerValueAt = kReportArgumentsAt;
constexpr size_t kAnswerBlockAt = kReportArgumentsAt + 1;

// Reads a 12-bit little-endian address: the low byte at `at`, then the low nibble of the next byte
// as bits 8..11, dropping its upper nibble. For bytes 0x34, 0xF2 this gives 0x234.
uint16_t Address12(std::span<const uint8_t> report, size_t at) {
    return static_cast<uint16_t>(report[at] | ((report[at + 1] & 0x0F) << 8));
}

}  // namespace

// The two little-endian bytes at kSystemEntryInRecord give m_System's offset, and the byte at that
// offset gives the section's size. For an entry of 0x40 and a size of 22, the code starts at 0x54
// (0x40 + 20) and its size is min(22 - 20, 4) = 2.
std::optional<PasswordCodePlace> PasswordCodeInRecord(std::span<const uint8_t> record) {
    if (record.size() < kSystemEntryInRecord + 2) return std::nullopt;
    const size_t system = record[kSystemEntryInRecord] | (record[kSystemEntryInRecord + 1] << 8);
    // An entry of 0, or one pointing past the record, leaves no section size to read.
    if (system == 0 || system >= record.size()) return std::nullopt;
    const size_t sectionSize = record[system];
    // A section of 20 bytes or fewer ends before the code's first byte.
    if (sectionSize <= kPasswordCodeInSystem) return std::nullopt;
    const size_t size = std::min(sectionSize - kPasswordCodeInSystem, kPasswordCodeSize);
    return PasswordCodePlace{static_cast<uint16_t>(system + kPasswordCodeInSystem), static_cast<uint8_t>(size)};
}

void PasswordCodeFinder::operator()(TraceLink link, TraceDirection direction, std::span<const uint8_t> frame,
                                    std::vector<bool>& hidden) {
    // Grows the mask to the frame's length without clearing marks already set. The link and the
    // direction then pick one of the four parsers.
    hidden.resize(std::max(hidden.size(), frame.size()), false);
    if (link == TraceLink::Usb)
        direction == TraceDirection::Out ? HidRequest(frame, hidden) : HidAnswer(frame, hidden);
    else
        direction == TraceDirection::Out ? UdpRequest(frame, hidden) : UdpAnswer(frame, hidden);
}

void PasswordCodeFinder::MarkConfiguration(std::span<const uint8_t> frame, size_t at, size_t address, size_t count,
                                           std::vector<bool>& hidden) const {
    // Stops at the frame's end, so a count larger than the frame holds marks only the bytes
    // present.
    for (size_t i = 0; i < count && at + i < frame.size(); ++i) {
        const size_t byteAddress = address + i;
        // With no place known, every configuration byte is masked. Otherwise only bytes whose
        // address falls in [address, address + size) are masked.
        if (!place_ || (byteAddress >= place_->address && byteAddress < size_t{place_->address} + place_->size))
            hidden[at + i] = true;
    }
}

void PasswordCodeFinder::HidRequest(std::span<const uint8_t> report, std::vector<bool>& hidden) {
    // Each request drops the read awaited before it, so an answer is only matched to the request
    // sent right before it.
    pending_.reset();
    // Needs room for the letter, the sub-command and both address bytes.
    if (report.size() < kReportArgumentsAt + 2 || report[kReportLetterAt] != 'F') return;
    const uint8_t sub = report[kReportSubAt];
    const uint16_t address = Address12(report, kReportArgumentsAt);
    const size_t valueAt = kReportArgumentsAt + 2;
    // Reads only record what their answer will carry. Writes mark their value bytes in this same
    // report.
    switch (sub) {
        case kGetCfgB:
            pending_ = PendingRead{address, 1, kAnswerValueAt};
            break;
        case kGetCfgW:
            pending_ = PendingRead{address, 2, kAnswerValueAt};
            break;
        case kGetCfgBlock:
        case kGetCfgBlockStored:
            // The block length is a second 12-bit field behind the address. A report too short to
            // hold it leaves nothing pending.
            if (report.size() >= valueAt + 2)
                pending_ = PendingRead{address, Address12(report, valueAt), kAnswerBlockAt};
            break;
        case kSetCfgB:
        case kSetCfgW:
        case kSetCfgL:
            // Byte, word and long writes carry 1, 2 and 4 value bytes behind the address.
            MarkConfiguration(report, valueAt, address, sub == kSetCfgB ? 1 : sub == kSetCfgW ? 2 : 4, hidden);
            break;
        case kSetCfgBlock: {
            // The length byte counts the frame bytes behind it: letter, sub-command, address, data.
            const size_t frameLength = report[kReportLetterAt - 1];
            // A length byte of 10 gives 10 - 4 = 6 data bytes. A length of 4 or less carries no
            // data.
            if (frameLength > 4) MarkConfiguration(report, valueAt, address, frameLength - 4, hidden);
            break;
        }
        default:
            break;
    }
}

void PasswordCodeFinder::HidAnswer(std::span<const uint8_t> report, std::vector<bool>& hidden) {
    // Only an 'f' report is taken as the answer. Any other report keeps the pending read for a
    // later one.
    if (!pending_ || report.size() <= kReportLetterAt || report[kReportLetterAt] != 'f') return;
    MarkConfiguration(report, pending_->dataAt, pending_->address, pending_->count, hidden);
    // Cleared after one answer, so each read's answer is masked once.
    pending_.reset();
}

void PasswordCodeFinder::UdpRequest(std::span<const uint8_t> datagram, std::vector<bool>& hidden) {
    // Each request resets the flag, so only answers that follow a record read are parsed as
    // records.
    recordAsked_ = false;
    if (datagram.size() <= kPayloadCodeAt || PacketTypeOf(datagram.data()) != kPacketRecord) return;
    const uint8_t code = datagram[kPayloadCodeAt];
    if (code == kRecordRead) {
        recordAsked_ = true;
        return;
    }
    if (code != kParameterWrite) return;
    // Walks the items: two little-endian address bytes, a length byte at kItemLengthAt, then the
    // data at kItemDataAt. The loop ends once an item's header no longer fits.
    for (size_t item = kPayloadDataAt; item + kItemDataAt <= datagram.size();) {
        const size_t address = datagram[item] | (datagram[item + 1] << 8);
        const size_t length = datagram[item + kItemLengthAt];
        MarkConfiguration(datagram, item + kItemDataAt, address, length, hidden);
        // An item at offset 23 with length 5 puts the next item at 23 + kItemDataAt + 5.
        item += kItemDataAt + length;
    }
}

void PasswordCodeFinder::UdpAnswer(std::span<const uint8_t> datagram, std::vector<bool>& hidden) {
    // recordAsked_ is not cleared here, so every record answer up to the next request is parsed.
    if (!recordAsked_ || datagram.size() <= kPayloadDataAt || datagram[kPayloadCodeAt] != kKindRecord) return;
    // The record starts at the payload data, so a configuration address is also an offset into
    // this span.
    const std::span<const uint8_t> record = datagram.subspan(kPayloadDataAt);
    const std::optional<PasswordCodePlace> code = PasswordCodeInRecord(record);
    if (!code) return;
    // The place comes from this record's own table rather than place_, so the code is masked even
    // while place_ is empty.
    for (size_t i = 0; i < code->size && code->address + i < record.size(); ++i)
        hidden[kPayloadDataAt + code->address + i] = true;
}

}  // namespace zbrv
