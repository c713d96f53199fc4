// Command frames as a unit answers them: the flash and start family 'E' on both links, the
// parameter family 'F' and the control family 'G' on USB.
#include <algorithm>

#include "model/record_bytes.h"
#include "sim/unit_impl.h"

namespace zbrv::sim {

namespace {

// Frame room of an answer: one HID report payload, or the Ethernet answer frame.
constexpr size_t kUsbFrame = 64;
constexpr size_t kUdpFrame = 141;
// Data bytes of a configuration block command.
constexpr size_t kBlockLimit = 57;
// Status addresses are 12 bits wide: the whole status memory.
constexpr size_t kStatusMemorySize = 0x1000;

size_t FrameRoom(Transport transport) { return transport == Transport::Usb ? kUsbFrame : kUdpFrame; }

// Reads request arguments; a read past the end clears `ok`.
class ArgReader {
public:
    ArgReader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
    bool ok = true;

    uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
    uint32_t U32() { return Take(4); }
    // A configuration or status address: the low byte, then bits 8..11.
    uint16_t A12() { return static_cast<uint16_t>(Take(2) & 0x0FFF); }
    const uint8_t* Rest(size_t& length) const {
        length = length_ - at_;
        return bytes_ + at_;
    }

private:
    uint32_t Take(size_t width) {
        if (at_ + width > length_) {
            ok = false;
            return 0;
        }
        const uint32_t value = le::GetN(bytes_ + at_, width);
        at_ += width;
        return value;
    }
    const uint8_t* bytes_;
    size_t length_;
    size_t at_ = 0;
};

CommandAnswer Unknown() {
    CommandAnswer answer;
    answer.unknown = true;
    return answer;
}

CommandAnswer Status(uint8_t status) {
    CommandAnswer answer;
    answer.status = status;
    return answer;
}

// A result without status byte ('F' 3, 4, 9).
CommandAnswer Value(uint32_t value, size_t width) {
    CommandAnswer answer;
    answer.hasStatus = false;
    answer.results.resize(width);
    for (size_t i = 0; i < width; ++i) answer.results[i] = static_cast<uint8_t>(value >> (8 * i));
    return answer;
}

void Append(std::vector<uint8_t>& out, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 24-bit, 8 x 4 pixel picture in the format the screenshot stream carries.
std::vector<uint8_t> ScreenshotPicture() {
    constexpr uint32_t kWidth = 8, kHeight = 4, kRow = kWidth * 3, kPixels = kRow * kHeight;
    std::vector<uint8_t> bmp{'B', 'M'};
    Append(bmp, 54 + kPixels, 4);
    Append(bmp, 0, 4);
    Append(bmp, 54, 4);
    Append(bmp, 40, 4);
    Append(bmp, kWidth, 4);
    Append(bmp, kHeight, 4);
    Append(bmp, 1, 2);
    Append(bmp, 24, 2);
    Append(bmp, 0, 4);
    Append(bmp, kPixels, 4);
    Append(bmp, 2835, 4);
    Append(bmp, 2835, 4);
    Append(bmp, 0, 4);
    Append(bmp, 0, 4);
    for (uint32_t i = 0; i < kPixels; ++i) bmp.push_back(static_cast<uint8_t>((i % 3 == 2) ? 0xC0 : 0x20 * (i / kRow)));
    return bmp;
}

}  // namespace

std::vector<std::vector<uint8_t>> Unit::Impl::CommandFrame(const uint8_t* frame, size_t length, Transport transport) {
    if (length < 2) return {};
    // Byte 0 counts the bytes after it; a frame cannot reach past what arrived.
    const size_t count = std::min<size_t>(size_t{frame[0]} + 1, length);
    const uint8_t letter = frame[1];
    const uint8_t sub = count > 2 ? frame[2] : 0;
    const uint8_t* args = frame + std::min<size_t>(count, 3);
    const size_t argLength = count > 3 ? count - 3 : 0;

    // The screenshot has no ordinary answer: the picture comes in chunks, a 0 chunk ends it.
    if (letter == 'G' && sub == 34 && count >= 3 && transport == Transport::Usb && !faults.unknownCommand) {
        std::vector<std::vector<uint8_t>> chunks;
        const std::vector<uint8_t> picture = ScreenshotPicture();
        constexpr size_t kChunk = 56;
        for (size_t at = 0; at <= picture.size(); at += kChunk) {
            const size_t n = std::min(kChunk, picture.size() - at);
            std::vector<uint8_t> chunk{static_cast<uint8_t>(n + 2), static_cast<uint8_t>(n)};
            chunk.insert(chunk.end(), picture.begin() + static_cast<std::ptrdiff_t>(at),
                         picture.begin() + static_cast<std::ptrdiff_t>(at + n));
            chunks.push_back(std::move(chunk));
            if (n == 0) break;
        }
        if (picture.size() % kChunk != 0) chunks.push_back({2, 0});
        return chunks;
    }

    CommandAnswer answer;
    if (faults.unknownCommand || count < 3)
        answer = Unknown();
    else if (letter == 'E')
        answer = CommandE(sub, args, argLength, transport);
    else if (letter == 'F' && transport == Transport::Usb)
        answer = CommandF(sub, args, argLength);
    else if (letter == 'G' && transport == Transport::Usb)
        answer = CommandG(sub, args, argLength);
    else
        answer = Unknown();

    std::vector<uint8_t> out;
    if (answer.unknown) {
        out = {0, 'u', frame[0], letter, sub};
    } else {
        uint8_t answerLetter = static_cast<uint8_t>(letter | 0x20);
        if (faults.wrongAnswerType) answerLetter = letter == 'E' ? 'f' : letter == 'F' ? 'g' : 'e';
        const uint8_t echo = static_cast<uint8_t>((faults.wrongEcho ? sub + 1 : sub) & 0x3F);
        out = {0, answerLetter, echo};
        uint8_t status = answer.status;
        if (answer.hasStatus) {
            if (faults.errorStatus != 0) status = faults.errorStatus & 0x3F;
            out.push_back(status);
        }
        if (!answer.hasStatus || status == kStatusOk)
            out.insert(out.end(), answer.results.begin(), answer.results.end());
        if (answer.restartAfter && status == kStatusOk) BeginRestart(answer.intoBootLoader);
    }
    out[0] = static_cast<uint8_t>(out.size());
    return {out};
}

CommandAnswer Unit::Impl::CommandE(uint8_t sub, const uint8_t* args, size_t length, Transport transport) {
    ArgReader in(args, length);
    const bool usb = transport == Transport::Usb;
    const bool secondaryCommand = sub == 41 || (sub >= 44 && sub <= 48);
    if (secondaryCommand && !unitSpec.secondary.present) return Unknown();
    CommandAnswer answer;
    switch (sub) {
        case 8: {  // program buffer block: u16 offset, data
            const uint16_t offset = in.U16();
            size_t n = 0;
            const uint8_t* data = in.Rest(n);
            if (!in.ok) return Unknown();
            if (!state.inBootLoader) return Status(kStatusProtected);
            if (offset + n > kProgramBufferSize) return Status(kStatusBadArgument);
            std::copy_n(data, n, programBuffer.begin() + offset);
            programFill = std::max(programFill, offset + n);
            return answer;
        }
        case 9: {  // program the buffered bytes at an address
            const uint32_t address = in.U32();
            if (!in.ok) return Unknown();
            if (!state.inBootLoader) return Status(kStatusProtected);
            if (address < unitSpec.bootApplicationStart || !InFlash(address) || programFill > FlashEnd() - address)
                return Status(kStatusOutOfRange);
            flash.Write(address, programBuffer.data(), programFill);
            // The buffer is emptied but keeps its extent: the same command sent again programs
            // the emptied bytes, as the units do.
            programBuffer.fill(0xFF);
            return answer;
        }
        case 10:
            answer.results = {static_cast<uint8_t>(VersionWord()), static_cast<uint8_t>(VersionWord() >> 8)};
            return answer;
        case 17:  // boot loader running, and then: is the application's checksum right
            answer.results = {static_cast<uint8_t>(state.inBootLoader && ApplicationValid() ? 1 : 0)};
            return answer;
        case 19:
        case 20:
        case 23:
            if (!usb && sub != 19) return Unknown();
            answer.restartAfter = true;
            answer.intoBootLoader = sub == 20;
            return answer;
        case 22:
            if (!usb) return Unknown();
            Append(answer.results, unitSpec.bootRom, 2);
            return answer;
        case 36: {  // flash read: u32 address, u8 count
            const uint32_t address = in.U32();
            const uint8_t n = in.U8();
            if (!in.ok) return Unknown();
            if (n == 0 || n > FrameRoom(transport) - 4) return Status(kStatusBadArgument);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t at = address + i;
                if (at >= kChipIdAddress && at < kChipIdAddress + 4)
                    answer.results.push_back(static_cast<uint8_t>(unitSpec.chipId >> (8 * (at - kChipIdAddress))));
                else if (InFlash(at) && at >= address)
                    answer.results.push_back(flash.Get(at));
                else
                    return Status(kStatusOutOfRange);
            }
            return answer;
        }
        case 38:
            if (!state.inBootLoader && !unitSpec.applicationTellsBootStart) return Unknown();
            Append(answer.results, unitSpec.bootApplicationStart, 4);
            return answer;
        case 39:
            Append(answer.results, unitSpec.restartDelayMs, 4);
            return answer;
        case 41:
            if (!state.secondaryUpdateMode) return Status(kStatusNotReady);
            answer.results = {unitSpec.secondary.deviceId[0], unitSpec.secondary.deviceId[1]};
            return answer;
        case 44: {  // secondary write: u32 address, u16 count, data
            const uint32_t address = in.U32();
            const uint16_t n = in.U16();
            size_t have = 0;
            const uint8_t* data = in.Rest(have);
            if (!in.ok) return Unknown();
            if (!state.secondaryUpdateMode) return Status(kStatusNotReady);
            if (have != n) return Status(kStatusBadArgument);
            secondaryMemory.Write(address, data, n);
            secondaryWritten = true;
            return answer;
        }
        case 45: {  // secondary word write; a count of 0xFFFF erases the whole memory
            const uint16_t n = in.U16();
            size_t have = 0;
            in.Rest(have);
            if (!in.ok) return Unknown();
            if (!state.secondaryUpdateMode) return Status(kStatusNotReady);
            if (n == 0xFFFF) {
                secondaryMemory.Clear();
                return answer;
            }
            if (n != 0 && n < 0xFFF0 && have != 2u * n) return Status(kStatusBadArgument);
            return answer;
        }
        case 46:
            state.secondaryUpdateMode = true;
            return answer;
        case 47:
            if (!state.secondaryUpdateMode) return Status(kStatusNotReady);
            state.secondaryUpdateMode = false;
            // A written image is the one that belongs to the running application.
            if (secondaryWritten) state.secondaryVersion = state.firmwareVersion;
            secondaryWritten = false;
            return answer;
        case 48:
            Append(answer.results, state.secondaryVersion, 2);
            return answer;
        default:
            return Unknown();
    }
}

CommandAnswer Unit::Impl::CommandF(uint8_t sub, const uint8_t* args, size_t length) {
    ArgReader in(args, length);
    const bool haveRecord = !state.inBootLoader;
    switch (sub) {
        case 3:
        case 9: {  // one configuration or status byte; bit 8 set reports an address outside
            const uint16_t address = in.A12();
            if (!in.ok) return Unknown();
            const std::vector<uint8_t>& record = sub == 3 ? config : status;
            const uint32_t value = haveRecord && address < record.size() ? record[address] : 0x100u;
            return Value(value | ((faults.valueHighBits & 0xFu) << 8), 2);
        }
        case 4: {  // one configuration word; bit 16 set reports an address outside
            const uint16_t address = in.A12();
            if (!in.ok) return Unknown();
            const uint32_t value =
                haveRecord && address + 1u < config.size() ? le::Get16(config.data() + address) : 0x10000u;
            return Value(value | ((faults.valueHighBits & 0xFu) << 16), 3);
        }
        case 6:
        case 7:
        case 8: {
            const uint16_t address = in.A12();
            const size_t width = sub == 6 ? 1 : sub == 7 ? 2 : 4;
            uint8_t value[4]{};
            for (size_t i = 0; i < width; ++i) value[i] = in.U8();
            if (!in.ok) return Unknown();
            return Status(WriteConfig(address, value, width));
        }
        case 12:
        case 20:
        case 22: {  // block read: address, count [, stored configuration]
            const uint16_t address = in.A12();
            const uint16_t n = in.A12();
            const uint8_t selector = sub == 22 ? in.U8() : 0;
            if (!in.ok) return Unknown();
            if (sub == 22 && !unitSpec.profiles) return Unknown();
            if (n == 0 || n > kBlockLimit) return Status(kStatusBadArgument);
            if (!haveRecord) return Status(kStatusProtected);
            const std::vector<uint8_t>& live = sub == 20 ? status : config;
            // The status memory is a RAM area larger than the record the unit publishes at
            // its start: the configurator reads the first 50 bytes whatever the size of the
            // unit's table, and a unit with a short status record answers with what follows
            // it (zeros here). The configuration memory ends with its record.
            const size_t readable = sub == 20 ? std::max<size_t>(live.size(), kStatusMemorySize) : live.size();
            if (address + n > readable) return Status(kStatusOutOfRange);
            CommandAnswer answer;
            if (sub == 20 && address + n > live.size()) {
                answer.results.assign(n, 0);
                if (address < live.size()) std::copy(live.begin() + address, live.end(), answer.results.begin());
                return answer;
            }
            if (sub == 22) {
                // A profile never stored reads as zeros (its table is empty).
                const std::vector<uint8_t>* stored = ProfileRecord(selector);
                answer.results.assign(n, 0);
                if (stored && address + n <= stored->size())
                    std::copy_n(stored->begin() + address, n, answer.results.begin());
                return answer;
            }
            answer.results.assign(live.begin() + address, live.begin() + address + n);
            return answer;
        }
        case 19: {  // block write: address, data
            const uint16_t address = in.A12();
            size_t n = 0;
            const uint8_t* data = in.Rest(n);
            if (!in.ok) return Unknown();
            if (n == 0 || n > kBlockLimit) return Status(kStatusBadArgument);
            return Status(WriteConfig(address, data, n));
        }
        case 23: {  // set the active profile number
            const uint8_t number = in.U8();
            if (!in.ok) return Unknown();
            if (number < 1 || number > kHighestProfile) return Status(kStatusBadArgument);
            if (!haveRecord) return Status(kStatusProtected);
            const uint16_t head = ConfigSection(0);
            if (head == 0 || head + 7u >= config.size()) return Status(kStatusOutOfRange);
            config[head + 7u] = number;
            return Status(kStatusOk);
        }
        default:
            return Unknown();
    }
}

CommandAnswer Unit::Impl::CommandG(uint8_t sub, const uint8_t* args, size_t length) {
    ArgReader in(args, length);
    switch (sub) {
        case 3:
        case 4: {
            const uint8_t number = in.U8();
            if (!in.ok) return Unknown();
            return Status(sub == 3 ? StoreProfile(number) : LoadProfile(number));
        }
        case 20:
        case 31:
        case 32: {
            const uint8_t value = in.U8();
            if (!in.ok) return Unknown();
            if (sub == 20)
                state.testRoutine = value != 0;
            else if (sub == 31)
                state.lastGpiTrigger = value;
            else
                state.updateIndication = value != 0;
            return Status(kStatusOk);
        }
        case 30: {  // set the clock: day, month, u16 year, hour, minute, second
            const int day = in.U8(), month = in.U8(), year = in.U16(), hour = in.U8(), minute = in.U8(),
                      second = in.U8();
            if (!in.ok) return Unknown();
            if (day < 1 || day > 31 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59)
                return Status(kStatusBadArgument);
            state.utc = {day, month, year, hour, minute, second};
            return Status(kStatusOk);
        }
        case 33: {
            const uint16_t key = in.U16();
            if (!in.ok) return Unknown();
            state.lastFunctionKey = key;
            return Status(kStatusOk);
        }
        default:
            return Unknown();
    }
}

}  // namespace zbrv::sim
