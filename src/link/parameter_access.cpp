// 'F' commands and the chunked ranges over HID.
#include "link/parameter_access.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>

#include "link/text_format.h"
#include "link/transaction.h"

namespace zbrv {

namespace {

using detail::Format;

// Every 'F' command starts with the head, the sub-command and the unit address; if any of these
// fails, the error is "Can't send command".
bool Start(HidProtocol& protocol, uint8_t sub, uint16_t address) {
    if (protocol.sendHead('F') && protocol.sendK(sub) && protocol.sendA(address)) return true;
    protocol.SetError("Can't send command");
    return false;
}

// 'F' reads answered by a 10-bit value.
bool GetByteValue(HidProtocol& protocol, uint8_t sub, const char* name, uint16_t address, uint8_t& value) {
    uint16_t answer = 0;
    if (!Start(protocol, sub, address) || !protocol.sendTail() || !protocol.receiveSubK('f', sub) ||
        !protocol.receiveBaseH(answer) || !protocol.receiveEnd())
        return false;
    // Any of bits 8 to 11 set means the value does not fit a byte: an answer of 0x1A5 fails, while
    // 0x0A5 gives 165.
    if (answer & 0xF00) {
        protocol.SetError(Format("Config result out of byte range in %s(0x%03X): 0x%03X", name, address, answer));
        return false;
    }
    value = static_cast<uint8_t>(answer);
    return true;
}

// 'F' writes answered by a status.
template <typename Arguments>
bool SetWithStatus(HidProtocol& protocol, uint8_t sub, uint16_t address, Arguments&& arguments, uint8_t& status) {
    // status is zeroed before anything is sent, so it never keeps an earlier call's value.
    status = 0;
    // `arguments` sends the command's value bytes after the address. It runs only when Start
    // succeeded.
    if (!Start(protocol, sub, address) || !arguments()) {
        protocol.SetError("Can't send command");
        return false;
    }
    return protocol.sendTail() && protocol.receiveSubK('f', sub) && protocol.receiveBaseK(&status) &&
           protocol.receiveEnd();
}

template <typename Arguments>
bool SetValue(HidProtocol& protocol, uint8_t sub, const char* name, uint16_t address, uint32_t value,
              Arguments&& arguments) {
    uint8_t status = 0;
    if (!SetWithStatus(protocol, sub, address, arguments, status)) return false;
    // A nonzero status means the unit refused the value. The text prints the value with at least
    // two hex digits, so wider values show in full.
    if (status != 0) {
        protocol.SetError(
            Format("Config result out of range in %s(0x%03X, 0x%02X): 0x%02X", name, address, value, status));
        return false;
    }
    return true;
}

bool ReadBlock(HidProtocol& protocol, uint8_t sub, const char* name, uint16_t address, uint16_t count, uint8_t* dst,
               int selector) {
    // The count follows the address. The selector byte is sent only when one is given, which
    // matches getCfgTlimited picking sub-command 22 with a selector and 12 without.
    if (!Start(protocol, sub, address) || !protocol.sendA(count) ||
        (selector != kNoSelector && !protocol.sendB(static_cast<uint8_t>(selector)))) {
        protocol.SetError("Can't send command");
        return false;
    }
    uint8_t status = 0;
    if (!protocol.sendTail() || !protocol.receiveSubK('f', sub) || !protocol.receiveBaseK(&status)) return false;
    if (status != 0) {
        protocol.SetError(Format("Config result error in %s(0x%03X, 0x%03X): 0x%03X", name, address, count, status));
        return false;
    }
    size_t at = 0;
    // The data arrives as three-byte groups, then one word or one byte for the rest. For count 8,
    // two groups fill bytes 0 to 5, and a word fills bytes 6 and 7, low byte first.
    for (; at + 3 <= count; at += 3)
        if (!protocol.receiveBaseT(dst + at)) return false;
    if (count - at == 2) {
        uint16_t word = 0;
        if (!protocol.receiveBaseW(word)) return false;
        dst[at] = static_cast<uint8_t>(word);
        dst[at + 1] = static_cast<uint8_t>(word >> 8);
    } else if (count - at == 1 && !protocol.receiveBaseB(dst + at)) {
        return false;
    }
    return protocol.receiveEnd();
}

// Splits start..end-1 into 57-byte blocks and runs `block` on each in order.
template <typename Block>
bool Chunked(size_t end, size_t start, Block&& block) {
    // An empty or reversed range fails before anything is sent.
    if (start >= end) return false;
    // For start 0 and end 130, the blocks start at 0 (57 bytes), 57 (57 bytes) and 114 (16 bytes).
    // The first block that fails stops the rest.
    for (size_t at = start; at < end; at += kParameterBlock) {
        const size_t n = std::min(end - at, kParameterBlock);
        if (!block(at, static_cast<uint16_t>(n))) return false;
    }
    return true;
}

}  // namespace

bool getCfgB(HidProtocol& protocol, uint16_t address, uint8_t& value) {
    return GetByteValue(protocol, 3, "getCfgB", address, value);
}

bool getStatB(HidProtocol& protocol, uint16_t address, uint8_t& value) {
    return GetByteValue(protocol, 9, "getStatB", address, value);
}

bool getCfgW(HidProtocol& protocol, uint16_t address, uint16_t& value) {
    uint32_t answer = 0;
    if (!Start(protocol, 4, address) || !protocol.sendTail() || !protocol.receiveSubK('f', 4) ||
        !protocol.receiveBaseS3(answer) || !protocol.receiveEnd())
        return false;
    // Any of bits 16 to 19 set means the answer does not fit a 16-bit word, so nothing is stored.
    if (answer & 0xF0000) {
        protocol.SetError(Format("Config result out of word range in getCfgW(0x%03X): 0x%05X", address, answer));
        return false;
    }
    value = static_cast<uint16_t>(answer);
    return true;
}

bool setCfgB(HidProtocol& protocol, uint16_t address, uint8_t value) {
    return SetValue(protocol, 6, "setCfgB", address, value, [&] { return protocol.sendB(value); });
}

bool setCfgW(HidProtocol& protocol, uint16_t address, uint16_t value) {
    return SetValue(protocol, 7, "setCfgW", address, value, [&] { return protocol.sendW(value); });
}

bool setCfgL(HidProtocol& protocol, uint16_t address, uint32_t value) {
    return SetValue(protocol, 8, "setCfgL", address, value, [&] { return protocol.sendL(value); });
}

bool getCfgTlimited(HidProtocol& protocol, uint16_t address, uint16_t count, uint8_t* dst, int selector) {
    // The sub-command depends on whether a selector is given, because ReadBlock sends the selector
    // byte only in that case.
    return ReadBlock(protocol, selector == kNoSelector ? 12 : 22, "getCfgTlimited", address, count, dst, selector);
}

bool getStatTlimited(HidProtocol& protocol, uint16_t address, uint16_t count, uint8_t* dst) {
    return ReadBlock(protocol, 20, "getStatTlimited", address, count, dst, kNoSelector);
}

bool setCfgTlimited(HidProtocol& protocol, uint16_t address, const uint8_t* src, uint16_t count) {
    uint8_t status = 0;
    const bool sent = SetWithStatus(
        protocol, 19, address,
        [&] {
            // The block goes out as `count` single bytes after the address. No count field is sent
            // before them.
            for (uint16_t i = 0; i < count; ++i)
                if (!protocol.sendB(src[i])) return false;
            return true;
        },
        status);
    if (!sent) return false;
    if (status != 0) {
        // The text names where the source stands after the last byte sent, as bare upper-case
        // hex digits of the pointer's full width behind its own "0x" (glibc's %p would add a
        // second one).
        protocol.SetError(Format(
            "Config result out of range in setCfgTlimited(0x%0*" PRIXPTR ", 0x%02X, 0x%04X): 0x%02X",
            static_cast<int>(2 * sizeof(void*)), reinterpret_cast<uintptr_t>(src + count), address, count, status));
        return false;
    }
    return true;
}

bool SetProfileNumber(HidProtocol& protocol, uint8_t profile) {
    return detail::RunCommand(
        protocol, 'F', 23, [&] { return protocol.sendB(profile); }, detail::NoResults);
}

bool GetRange(HidProtocol& protocol, uint8_t* dst, uint16_t address, size_t end, size_t start, int selector) {
    return Chunked(end, start, [&](size_t at, uint16_t n) {
        // The unit address and the buffer position both move by `at`, so buffer byte k always
        // pairs with unit address address+k.
        return getCfgTlimited(protocol, static_cast<uint16_t>(address + at), n, dst + at, selector);
    });
}

bool GetStatRange(HidProtocol& protocol, uint8_t* dst, uint16_t address, size_t end, size_t start) {
    return Chunked(end, start, [&](size_t at, uint16_t n) {
        return getStatTlimited(protocol, static_cast<uint16_t>(address + at), n, dst + at);
    });
}

bool SetRange(HidProtocol& protocol, const uint8_t* src, uint16_t address, size_t end, size_t start) {
    return Chunked(end, start, [&](size_t at, uint16_t n) {
        return setCfgTlimited(protocol, static_cast<uint16_t>(address + at), src + at, n);
    });
}

bool GetByte(HidProtocol& protocol, uint16_t address, uint8_t& value) {
    // A single byte is read through the block command with a one-byte range, not through getCfgB.
    return GetRange(protocol, &value, address, 1, 0);
}

bool GetWord(HidProtocol& protocol, uint16_t address, uint16_t& value) {
    uint8_t bytes[2] = {};
    if (!GetRange(protocol, bytes, address, 2, 0)) return false;
    // The bytes are little-endian: 0x34 then 0x12 gives 0x1234.
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

namespace {}  // namespace

size_t StoredSectionSize(const FieldPlace& place) {
    const std::span<uint8_t> field = place.sectionSizeField;
    if (field.empty()) return 0;
    // A field of two or more bytes is read as a little-endian u16 from its first two bytes. A
    // one-byte field gives 0 to 255.
    return field.size() >= 2 ? static_cast<size_t>(field[0] | (field[1] << 8)) : field[0];
}

bool FieldInSection(const FieldPlace& place, size_t length, size_t sectionSize) {
    // The first test stops the unsigned subtraction from wrapping. For a section at image offset
    // 100 holding 20 bytes, a 4-byte field at 116 fits (16 + 4 = 20), but a 5-byte field does not.
    return place.fieldOffset >= place.sectionOffset && place.fieldOffset - place.sectionOffset + length <= sectionSize;
}

namespace {

// Steps shared by SetParameter and SetBlock: the early successes, the size field, the
// range check. Returns false to stop; `proceed` says whether anything is to be sent.
bool PrepareFieldWrite(HidProtocol& protocol, size_t length, const FieldPlace& place, bool& proceed,
                       uint16_t& deviceAddress) {
    proceed = false;
    // With no unit identified, or with no section address, the write counts as done: true is
    // returned while proceed stays false, so nothing is sent.
    if (!protocol.identified || place.sectionAddress == 0) return true;
    std::span<uint8_t> field = place.sectionSizeField;
    // Without a size field the range cannot be checked, so the write fails, and no error text is
    // set.
    if (field.empty()) return false;
    const bool wide = field.size() >= 2;
    size_t sectionSize = StoredSectionSize(place);
    // A stored size of 0 means the size is not known yet. It is read from the section's unit
    // address and written into the image's size field, so later writes to the same section skip
    // this read.
    if (sectionSize == 0) {
        if (wide) {
            uint16_t size = 0;
            if (!getCfgW(protocol, place.sectionAddress, size)) return false;
            field[0] = static_cast<uint8_t>(size);
            field[1] = static_cast<uint8_t>(size >> 8);
            sectionSize = size;
        } else {
            uint8_t size = 0;
            if (!getCfgB(protocol, place.sectionAddress, size)) return false;
            field[0] = size;
            sectionSize = size;
        }
    }
    if (!FieldInSection(place, length, sectionSize)) {
        protocol.SetError(kFieldNotInUnit);
        return false;
    }
    // For a section at unit address 0x200 and image offset 100, a field at image offset 116 is
    // written to unit address 0x210.
    deviceAddress = static_cast<uint16_t>(place.sectionAddress + (place.fieldOffset - place.sectionOffset));
    proceed = true;
    return true;
}

}  // namespace

bool SetParameter(HidProtocol& protocol, uint32_t value, int size, const FieldPlace& place) {
    bool proceed = false;
    uint16_t address = 0;
    // A size of zero or less is checked as a zero-length field.
    if (!PrepareFieldWrite(protocol, size > 0 ? static_cast<size_t>(size) : 0, place, proceed, address)) return false;
    if (!proceed) return true;
    switch (size) {
        case 1:
            return setCfgB(protocol, address, static_cast<uint8_t>(value));
        case 2:
            return setCfgW(protocol, address, static_cast<uint16_t>(value));
        case 4:
            return setCfgL(protocol, address, value);
        // Sizes other than 1, 2 and 4 pass the checks, then send nothing and still report success.
        default:
            return true;
    }
}

bool SetBlock(HidProtocol& protocol, const uint8_t* data, size_t length, const FieldPlace& place) {
    bool proceed = false;
    uint16_t address = 0;
    if (!PrepareFieldWrite(protocol, length, place, proceed, address)) return false;
    if (!proceed) return true;
    // The whole run goes through SetRange as 0..length, so a length of 0 fails there without
    // sending.
    return SetRange(protocol, data, address, length, 0);
}

}  // namespace zbrv
