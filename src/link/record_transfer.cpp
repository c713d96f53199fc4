// Control, profile, record, status and parameter requests of the Ethernet link.
#include "link/record_transfer.h"

#include <algorithm>
#include <cstring>

#include "platform/wait.h"

namespace zbrv {

namespace {

// Where the two records keep their size and offset table.
struct RecordShape {
    size_t size1;       // m_Size1 (u16)
    size_t tableSize;   // m_Offset.size (u8)
    size_t firstEntry;  // u16 section addresses from here on
    int wideEntry;      // the entry whose section has a 16-bit size field, or -1
};
// The Setup record keeps its u16 size at byte 4, its table size at byte 6 and its entries from
// byte 7, and entry 6 has the wide size field. The status record uses bytes 0, 2 and 4 and has no
// wide entry.
constexpr RecordShape kSetupShape{4, 6, 7, 6};
constexpr RecordShape kStatusShape{0, 2, 4, -1};
// A full table holds 23 u16 entries, so the Setup table ends before byte 53 and the status table
// before byte 50.
constexpr size_t kTableEntries = 23;
// A record answer: the kind byte, then the record.
constexpr size_t kRecordKindByte = kPayloadCodeAt;
constexpr size_t kRecordStart = kPayloadDataAt;
// Shortest answers that hold a whole offset table.
constexpr size_t kMinSetupAnswer = 77;
constexpr size_t kMinStatusAnswer = 76;

// Little-endian: bytes 0x10 then 0x02 give 0x0210.
uint16_t U16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

void PutU16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

// Returns 0 when the size field would lie past the end of the buffer, so that section copies
// nothing.
size_t SectionSize(const uint8_t* record, size_t length, size_t at, bool wide) {
    if (at + (wide ? 2 : 1) > length) return 0;
    return wide ? U16(record + at) : record[at];
}

// Copies the unit's sections onto `image` (a copy of the default record) at the default
// record's places, each cut to the place's capacity and to what the unit's record holds.
void MapSections(const RecordShape& shape, std::span<const uint8_t> raw, std::vector<uint8_t>& image) {
    // The table size byte becomes an entry count as (size-1)/2: a byte of 11 gives 5 entries, 0
    // gives none, and a count above 23 is cut to 23.
    const int tableSize = raw[shape.tableSize];
    const size_t entries =
        std::min<size_t>(tableSize > 0 ? static_cast<size_t>((tableSize - 1) / 2) : 0, kTableEntries);
    for (size_t k = 0; k < entries; ++k) {
        const size_t entryAt = shape.firstEntry + 2 * k;
        const uint16_t unitAddress = U16(raw.data() + entryAt);
        const uint16_t place = U16(image.data() + entryAt);
        // A section the unit does not have is marked absent in the image by zeroing its entry.
        if (unitAddress == 0) {
            PutU16(image.data() + entryAt, 0);
            continue;
        }
        if (place == 0) continue;  // the program keeps no place for this entry
        const bool wide = static_cast<int>(k) == shape.wideEntry;
        // Both sizes come from the first byte (or two bytes) of the section. The copy starts at
        // that size field, so afterwards the image holds the unit's size value. For a unit section
        // of 30 bytes and an image capacity of 20, only 20 bytes are copied.
        const size_t unitSize = SectionSize(raw.data(), raw.size(), unitAddress, wide);
        const size_t capacity = SectionSize(image.data(), image.size(), place, wide);
        size_t n = std::min(unitSize, capacity);
        n = std::min(n, raw.size() > unitAddress ? raw.size() - unitAddress : 0);
        // A place at or past the image's end gives a length of 0, so the copy is skipped.
        n = std::min(n, image.size() - std::min<size_t>(place, image.size()));
        if (n > 0) std::memcpy(image.data() + place, raw.data() + unitAddress, n);
    }
}

bool ValidDefault(std::span<const uint8_t> record, const RecordShape& shape) {
    // The default record must hold the whole offset table, because MapSections reads every entry's
    // place from it.
    return record.size() >= shape.firstEntry + 2 * kTableEntries;
}

// Answers that end an exchange for good: nothing could be sent, or the unit refused.
constexpr int kRequestRefused = -2;

// Sends one request and waits once for the answer. Returns the datagram length, or -1
// with the channel's text (or the given default texts). A protected unit's refusal, or a
// request it would ignore, ends the read at once.
int RequestOnce(UdpChannel& channel, const DeviceInfo& info, const std::vector<uint8_t>& request,
                const char* sendFailedText, const char* timeoutText, std::vector<uint8_t>& answer) {
    // The error is cleared first, so any text left afterwards belongs to this request.
    channel.ClearError();
    // A unit that refused the current password code is not asked again: the request fails at once
    // and is never sent.
    if (RefusesCurrentPasswordCode(info)) {
        channel.SetError(kProtectedUnitText);
        return kRequestRefused;
    }
    bool broadcastUsed = false;
    if (!channel.SendToUnit(info, request.data(), request.size(), broadcastUsed)) {
        // A text the channel set itself is kept; the default text is used only when the channel
        // gave none.
        if (channel.Error().empty()) channel.SetError(sendFailedText);
        return kRequestRefused;
    }
    // The buffer is reset to the full datagram size, zero-filled, before each receive.
    answer.assign(kDatagramBufferSize, 0);
    const int got = channel.ReceiveAnswer(answer.data(), answer.size(), channel.timeoutMs, broadcastUsed);
    if (got <= 0) {
        if (channel.Error().empty()) channel.SetError(timeoutText);
        return -1;
    }
    // Only an answer long enough to carry a packet type is tested for the protected type. A
    // shorter answer goes to the caller like any other.
    if (static_cast<size_t>(got) >= kShortestAnswer && PacketTypeOf(answer.data()) == kPacketProtected) {
        channel.SetError(kProtectedUnitText);
        return kRequestRefused;
    }
    return got;
}

// A record or status read changes nothing in the unit, so on a poor network it is asked
// again: after a lost request or answer, and after an answer that cannot be the record
// asked for (cut short, or another request's answer arriving late). `use` takes an answer
// and says whether it was the one; its text stays in the channel otherwise.
template <typename Use>
bool RequestRepeated(UdpChannel& channel, const DeviceInfo& info, const std::vector<uint8_t>& request,
                     const char* sendFailedText, const char* timeoutText, Use&& use) {
    std::vector<uint8_t> answer;
    for (unsigned attempt = 0; attempt < kRepeatedAttempts; ++attempt) {
        if (attempt > 0) platform::PumpPendingMessages();
        const int got = RequestOnce(channel, info, request, sendFailedText, timeoutText, answer);
        // kRequestRefused stops all attempts. A timeout or an answer that `use` rejects tries
        // again, up to kRepeatedAttempts in all, and the channel keeps the last attempt's text.
        if (got == kRequestRefused) return false;
        if (got > 0 && use(answer.data(), static_cast<size_t>(got))) return true;
    }
    return false;
}

std::vector<uint8_t> Request(const DeviceInfo& info, uint8_t type, std::initializer_list<uint8_t> body) {
    // The header comes from DatagramTo, and the body bytes are appended after it.
    std::vector<uint8_t> datagram = DatagramTo(&info, type);
    datagram.insert(datagram.end(), body.begin(), body.end());
    return datagram;
}

// An exchange whose answer carries nothing the caller reads. Only requests that leave the
// unit in the same state however often they arrive (a parameter write sets the same bytes,
// a profile is stored or loaded again) come here, so a lost answer is asked for again.
bool ExchangeAccepted(UdpChannel& channel, const DeviceInfo& info, const std::vector<uint8_t>& datagram,
                      uint8_t expectedType) {
    uint8_t none = 0;
    // The answer buffer has capacity 0 because only acceptance matters. Success is judged by the
    // length of the last datagram received, not by what Exchange returns.
    channel.Exchange(info, datagram.data(), datagram.size(), expectedType, &none, 0, kRepeatedAttempts);
    return channel.LastDatagramLength() > 0;
}

}  // namespace

namespace {

// The checks every configuration record answer passes before its bytes are used.
RecordReadResult CheckRecordAnswer(const uint8_t* datagram, size_t length, std::string& error) {
    // The order matters: first room for the record start, then a whole offset table, and only then
    // the size field at record bytes 4 and 5 can be read.
    if (length < kRecordStart) {
        error = "Not enough data received.";
        return RecordReadResult::Failed;
    }
    // Whatever its kind byte says, an answer without a whole offset table cannot be used.
    if (length < kMinSetupAnswer) {
        error = "Setup: Received not enough bytes to create setup structure.";
        return RecordReadResult::Failed;
    }
    // The record after the kind byte must report its own length: a 300-byte record must hold 300
    // at bytes 4 and 5. A mismatch gives SizeMismatch, which ReadRecord can pass on.
    if (U16(datagram + kRecordStart + kSetupShape.size1) != length - kRecordStart) {
        error = "Setup: Received size does not fit reported size.";
        return RecordReadResult::SizeMismatch;
    }
    return RecordReadResult::Complete;
}

}  // namespace

RecordReadResult MapRecordAnswer(const uint8_t* datagram, size_t length, std::span<const uint8_t> defaultRecord,
                                 std::vector<uint8_t>& image, std::vector<uint8_t>& raw, std::string& error) {
    const RecordReadResult checked = CheckRecordAnswer(datagram, length, error);
    if (checked != RecordReadResult::Complete) return checked;
    const std::span<const uint8_t> record(datagram + kRecordStart, length - kRecordStart);
    if (!ValidDefault(defaultRecord, kSetupShape)) {
        error = "Illegal arguments.";
        return RecordReadResult::Failed;
    }
    // The mapping is done on a copy, and image and raw are replaced only after every check has
    // passed.
    std::vector<uint8_t> mapped(defaultRecord.begin(), defaultRecord.end());
    MapSections(kSetupShape, record, mapped);
    const size_t tableSize = record[kSetupShape.tableSize];
    constexpr size_t kTableEnd = kSetupShape.firstEntry + 2 * kTableEntries;  // one past byte 52
    // A table byte below 47 means entries are missing, and bytes from max(7, 6 + table byte) up to
    // 53 are zeroed. A table byte of 11 zeroes bytes 17 to 52, which are entries 5 to 22.
    if (tableSize < kTableEnd - kSetupShape.tableSize) {
        const size_t from = std::max(kSetupShape.firstEntry, kSetupShape.tableSize + tableSize);
        std::fill(mapped.begin() + static_cast<std::ptrdiff_t>(from), mapped.begin() + kTableEnd, 0);
    }
    image = std::move(mapped);
    raw.assign(record.begin(), record.end());
    return RecordReadResult::Complete;
}

bool MapStatusAnswer(const uint8_t* datagram, size_t length, std::span<const uint8_t> defaultStatus,
                     std::vector<uint8_t>& image, bool& mapped, std::string& error) {
    mapped = false;
    // At least the kind byte must be present before it can be read.
    if (length <= kRecordKindByte) {
        error = "Not enough data received.";
        return false;
    }
    // An answer of another kind succeeds with `mapped` false, and the image is left untouched.
    if (datagram[kRecordKindByte] != kKindRecord) return true;
    if (length < kMinStatusAnswer) {
        error = "Status: Received not enough bytes to create status structure.";
        return false;
    }
    const std::span<const uint8_t> record(datagram + kRecordStart, length - kRecordStart);
    // The status record keeps its length at bytes 0 and 1, and it must equal the length received
    // after the kind byte.
    if (U16(record.data() + kStatusShape.size1) != record.size()) {
        error = "Status: Received size does not fit reported size.";
        return false;
    }
    if (!ValidDefault(defaultStatus, kStatusShape)) {
        error = "Illegal arguments.";
        return false;
    }
    std::vector<uint8_t> result(defaultStatus.begin(), defaultStatus.end());
    MapSections(kStatusShape, record, result);
    image = std::move(result);
    mapped = true;
    return true;
}

// Finds the image section with the highest start at or below the offset, then moves the offset the
// same distance into the unit's own section. With an image section at 120, the unit's section at
// 90, and offset 130, the result is 100. The offset comes back unchanged when there is no table,
// no such section, or no raw entry.
uint16_t TranslateOffset(const DeviceInfo& info, uint16_t imageOffset) {
    const std::vector<uint8_t>& image = info.setupImage;
    if (image.size() < kSetupShape.firstEntry + 2 * kTableEntries) return imageOffset;
    int best = -1;
    uint16_t bestOffset = 0;
    for (size_t k = 0; k < kTableEntries; ++k) {
        const uint16_t section = U16(image.data() + kSetupShape.firstEntry + 2 * k);
        if (section != 0 && section <= imageOffset && section > bestOffset) {
            best = static_cast<int>(k);
            bestOffset = section;
        }
    }
    if (best < 0) return imageOffset;
    const size_t rawEntry = kSetupShape.firstEntry + 2 * static_cast<size_t>(best);
    if (info.rawRecord.size() < rawEntry + 2) return imageOffset;
    return static_cast<uint16_t>(U16(info.rawRecord.data() + rawEntry) + (imageOffset - bestOffset));
}

bool ControlRequest(UdpChannel& channel, const DeviceInfo& info, uint8_t code, const uint8_t* payload,
                    size_t payloadLength, uint32_t* result, unsigned attempts) {
    // A payload is at most 255 bytes, and a null payload is accepted only with length 0.
    if ((payloadLength != 0 && payload == nullptr) || payloadLength > 255) {
        channel.SetError("Illegal arguments.");
        return false;
    }
    std::vector<uint8_t> datagram = Request(info, kPacketControl, {code});
    datagram.insert(datagram.end(), payload, payload + payloadLength);
    uint8_t answer[kControlAnswerLength] = {};
    const int got =
        channel.Exchange(info, datagram.data(), datagram.size(), kExpectControlAnswer, answer, sizeof answer, attempts);
    if (got <= 0) return false;
    // answer[0] is the code, and bytes 1 to 4 hold the result low byte first: 01 02 00 00 gives
    // 0x0201.
    if (result) {
        // The code and the u32 result must really be in the datagram.
        if (static_cast<size_t>(got) != kControlAnswerLength ||
            channel.LastDatagramLength() < kPayloadCodeAt + kControlAnswerLength) {
            channel.SetError("Not enough data received.");
            return false;
        }
        *result = static_cast<uint32_t>(answer[1]) | (static_cast<uint32_t>(answer[2]) << 8) |
                  (static_cast<uint32_t>(answer[3]) << 16) | (static_cast<uint32_t>(answer[4]) << 24);
    }
    return true;
}

// The request is sent once, and no answer is waited for.
bool SendControlRequest(UdpChannel& channel, const DeviceInfo& info, uint8_t code, const uint8_t* payload,
                        size_t payloadLength) {
    if ((payloadLength != 0 && payload == nullptr) || payloadLength > 255) {
        channel.SetError("Illegal arguments.");
        return false;
    }
    std::vector<uint8_t> datagram = Request(info, kPacketControl, {code});
    datagram.insert(datagram.end(), payload, payload + payloadLength);
    channel.ClearError();
    bool broadcastUsed = false;
    const bool sent = channel.SendToUnit(info, datagram.data(), datagram.size(), broadcastUsed);
    if (!sent && channel.Error().empty()) channel.SetError("Could not send.");
    return sent;
}

bool RefreshInfo(UdpChannel& channel, DeviceInfo& info) {
    std::vector<uint8_t> request = Request(info, kPacketInfo, {});
    // The password code this request carries is stored as infoCode. It is stored as refusedCode
    // only when the unit answers with the protected type; otherwise refusedCode is set to 0.
    const uint32_t code = PasswordCodeOf(request.data());
    std::vector<uint8_t> answer(1000);
    if (channel.Exchange(info, request.data(), request.size(), kAcceptAnyAnswer, answer.data(), answer.size(),
                         kRepeatedAttempts) <= 0)
        return false;
    const std::vector<uint8_t>& datagram = channel.LastDatagram();
    DeviceInfo fresh;
    // The answer is parsed from the channel's last whole datagram, not from the 1000-byte answer
    // buffer.
    fresh.ParseAnswer(datagram.data(), datagram.size());
    info.header = fresh.header;
    info.SetInfoText(std::move(fresh.infoText));
    info.scrambled = fresh.scrambled;
    info.isProtected = fresh.PacketType() == kPacketProtected;
    info.refusedCode = info.isProtected ? code : 0;
    info.infoCode = code;
    return true;
}

bool ProfileRequest(UdpChannel& channel, const DeviceInfo& info, uint8_t code, uint8_t profile) {
    return ExchangeAccepted(channel, info, Request(info, kPacketRecord, {code, profile}), kAcknowledged);
}

RecordReadResult ReadRecord(UdpChannel& channel, DeviceInfo& info, std::span<const uint8_t> defaultRecord,
                            std::span<uint8_t> destination, uint8_t selector) {
    // The destination must hold at least the default record, because the whole mapped image is
    // copied into it.
    if (destination.size() < defaultRecord.size()) {
        channel.SetError("Illegal arguments.");
        return RecordReadResult::Failed;
    }
    std::vector<uint8_t> image;
    std::vector<uint8_t> raw;
    RecordReadResult result = RecordReadResult::Failed;
    const bool read = RequestRepeated(channel, info, Request(info, kPacketRecord, {kRecordRead, selector}),
                                      "Could not send setup request.", "Timeout during receive of setup data.",
                                      [&](const uint8_t* answer, size_t length) {
                                          std::string error;
                                          result = MapRecordAnswer(answer, length, defaultRecord, image, raw, error);
                                          if (result != RecordReadResult::Complete) channel.SetError(error);
                                          return result == RecordReadResult::Complete;
                                      });
    // A failed read reports SizeMismatch only when the last attempt's answer had the wrong size;
    // every other failure is Failed.
    if (!read) return result == RecordReadResult::SizeMismatch ? result : RecordReadResult::Failed;
    std::copy(image.begin(), image.end(), destination.begin());
    // Only a read with selector 0 replaces info.rawRecord, the table that TranslateOffset uses.
    if (selector == 0) info.rawRecord = std::move(raw);
    return result;
}

bool ReadWholeRecord(UdpChannel& channel, DeviceInfo& info, std::span<const uint8_t> defaultRecord,
                     std::span<uint8_t> setupImage) {
    if (setupImage.size() < defaultRecord.size()) {
        channel.SetError("Illegal arguments.");
        return false;
    }
    std::vector<uint8_t> image(defaultRecord.size());
    if (ReadRecord(channel, info, defaultRecord, image, 0) != RecordReadResult::Complete) return false;
    // The image is stored in info as well, so that TranslateOffset can find the image's section
    // starts.
    info.setupImage = image;
    std::copy(image.begin(), image.end(), setupImage.begin());
    return true;
}

bool ReadWholeStatus(UdpChannel& channel, DeviceInfo& info, std::span<const uint8_t> defaultStatus,
                     std::span<uint8_t> statusImage) {
    if (statusImage.size() < defaultStatus.size()) {
        channel.SetError("Illegal arguments.");
        return false;
    }
    std::vector<uint8_t> image;
    bool mapped = false;
    const bool read =
        RequestRepeated(channel, info, Request(info, kPacketStatus, {0}), "--Could not send.",
                        "Timeout during receive of status data.", [&](const uint8_t* answer, size_t length) {
                            std::string error;
                            if (MapStatusAnswer(answer, length, defaultStatus, image, mapped, error)) return true;
                            channel.SetError(error);
                            return false;
                        });
    if (!read) return false;
    // An answer of another kind counts as success, but both status images are left unchanged.
    if (mapped) {
        std::copy(image.begin(), image.end(), statusImage.begin());
        info.statusImage = std::move(image);
    }
    return true;
}

bool WriteParameter(UdpChannel& channel, const DeviceInfo& info, uint16_t recordOffset, size_t length,
                    const uint8_t* data) {
    std::vector<uint8_t> datagram = Request(info, kPacketRecord, {kParameterWrite});
    // An item's length is one byte: longer runs become several items.
    for (size_t done = 0; done < length;) {
        const size_t n = std::min<size_t>(length - done, 255);
        const uint16_t offset = TranslateOffset(info, static_cast<uint16_t>(recordOffset + done));
        datagram.push_back(static_cast<uint8_t>(offset));
        datagram.push_back(static_cast<uint8_t>(offset >> 8));
        datagram.push_back(static_cast<uint8_t>(n));
        datagram.insert(datagram.end(), data + done, data + done + n);
        done += n;
    }
    // With no items, nothing follows the code byte, so a length of 0 fails here. Every item has at
    // least four bytes.
    if (datagram.size() - kRecordStart < 4) {
        channel.SetError("Size is < 4 bytes. Doesn't make sense.");
        return false;
    }
    // The whole request must fit the datagram buffer; nothing is split across datagrams.
    if (datagram.size() > kDatagramBufferSize) {
        channel.SetError("Illegal arguments.");
        return false;
    }
    return ExchangeAccepted(channel, info, datagram, kAcknowledged);
}

bool WriteRange(UdpChannel& channel, const DeviceInfo& info, const uint8_t* src, uint16_t address, size_t end,
                size_t start) {
    // An empty range succeeds without sending anything, unlike the HID ranges, where start equal
    // to end fails.
    if (start == end) return true;
    if (start > end) return false;
    return WriteParameter(channel, info, static_cast<uint16_t>(address + start), end - start, src + start);
}

bool SetParameter(UdpChannel& channel, const DeviceInfo& info, uint32_t value, int size, uint16_t fieldOffset) {
    uint8_t bytes[4];
    // The size is clamped to 0 to 4, and the low bytes go out little-endian: size 2 with
    // 0x12345678 sends 78 56.
    const size_t length = static_cast<size_t>(std::clamp(size, 0, 4));
    for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return WriteParameter(channel, info, fieldOffset, length, bytes);
}

bool GetRange(UdpChannel& channel, const DeviceInfo& info, uint8_t* dst, uint16_t address, size_t end, size_t start) {
    // The whole record is read again, and only the requested bytes are copied, starting at the
    // translated offset.
    if (start >= end) return false;
    const uint16_t at = TranslateOffset(info, static_cast<uint16_t>(address + start));
    return RequestRepeated(channel, info, Request(info, kPacketRecord, {kRecordRead, 0}),
                           "Could not send setup request.", "Timeout during receive of setup data.",
                           [&](const uint8_t* answer, size_t length) {
                               std::string error;
                               if (CheckRecordAnswer(answer, length, error) != RecordReadResult::Complete) {
                                   channel.SetError(error);
                                   return false;
                               }
                               const size_t recordLength = length - kRecordStart;
                               // The translated range must lie inside the record that was
                               // received; otherwise this attempt is rejected and the read tries
                               // again.
                               if (static_cast<size_t>(at) + (end - start) > recordLength) {
                                   channel.SetError("Setup: Requested bytes lie outside the received record.");
                                   return false;
                               }
                               // The bytes land at dst+start, the same buffer position the HID
                               // GetRange uses.
                               std::memcpy(dst + start, answer + kRecordStart + at, end - start);
                               return true;
                           });
}

}  // namespace zbrv
