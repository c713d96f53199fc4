// 'G' commands over HID.
#include "link/unit_commands.h"

#include "link/transaction.h"

namespace zbrv {

using detail::RunCommand;

namespace {

// Sends 'G' with sub-command `sub` and a single payload byte, with detail::NoResults as the result
// step; the five one-byte commands below differ only in their sub-command number (3, 4, 20, 31,
// 32).
bool ByteCommand(HidProtocol& protocol, uint8_t sub, uint8_t value) {
    return RunCommand(
        protocol, 'G', sub, [&] { return protocol.sendB(value); }, detail::NoResults);
}

}  // namespace

bool StoreProfile(HidProtocol& protocol, uint8_t profile) { return ByteCommand(protocol, 3, profile); }
bool LoadProfile(HidProtocol& protocol, uint8_t profile) { return ByteCommand(protocol, 4, profile); }
bool DoTestroutine(HidProtocol& protocol, uint8_t test) { return ByteCommand(protocol, 20, test); }
bool DoGpiTrigger(HidProtocol& protocol, uint8_t input) { return ByteCommand(protocol, 31, input); }
bool UpdateIndication(HidProtocol& protocol, uint8_t on) { return ByteCommand(protocol, 32, on); }

bool DoSetUtc(HidProtocol& protocol, uint8_t day, uint8_t month, uint16_t year, uint8_t hour, uint8_t minute,
              uint8_t second) {
    return RunCommand(
        protocol, 'G', 30,
        [&] {
            // The payload goes out in order day, month, year as a word, hour, minute, second; the
            // && chain stops at the first send that fails, and RunCommand then gets false from the
            // payload step.
            return protocol.sendB(day) && protocol.sendB(month) && protocol.sendW(year) && protocol.sendB(hour) &&
                   protocol.sendB(minute) && protocol.sendB(second);
        },
        detail::NoResults);
}

bool DoFunctionKey(HidProtocol& protocol, uint16_t key) {
    return RunCommand(
        protocol, 'G', 33, [&] { return protocol.sendW(key); }, detail::NoResults);
}

bool DoScreenshot(HidProtocol& protocol, std::vector<uint8_t>& picture, const ScreenshotProgress& progress) {
    // Emptied first, so after a failure `picture` holds only the chunks that arrived before it.
    picture.clear();
    // Head, sub-command 34 and tail are sent one by one rather than through RunCommand, because
    // the answer here is a stream of reports read in the loop below, not a set of result values.
    if (!protocol.sendHead('G') || !protocol.sendK(34)) {
        protocol.SetError("Can't send command");
        return false;
    }
    if (!protocol.sendTail()) return false;
    // Each report carries a chunk: frame byte 1 its length, bytes 2.. the data.
    constexpr size_t kMaxChunk = kHidFrameSize - 2;
    // No screen picture comes near this; a unit that never ends its stream is cut off here.
    constexpr size_t kMaxPicture = 16u << 20;
    for (;;) {
        if (!protocol.ReadNextReport()) {
            protocol.SetError("Timeout error");
            return false;
        }
        const uint8_t* frame = protocol.AnswerFrame();
        // Frame byte 1 gives the number of data bytes in this report; a chunk of length 0 ends the
        // stream, and the picture collected so far is the result.
        const size_t n = frame[1];
        if (n == 0) return true;
        // A length above kMaxChunk would reach past the frame; the running total stops the picture
        // at 16 << 20 = 16,777,216 bytes; either case ends with false.
        if (n > kMaxChunk || picture.size() + n > kMaxPicture) return false;
        picture.insert(picture.end(), frame + 2, frame + 2 + n);
        // The callback sees the whole picture so far, not just the new chunk.
        if (progress) progress(picture);
    }
}

}  // namespace zbrv
