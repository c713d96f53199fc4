// Building and reading command frames, and carrying them over HID and UDP.
#include "link/command_protocol.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "link/text_format.h"

namespace zbrv {

namespace {

using detail::Format;

// Reads the byte as signed for the error texts, so 0xFF prints as -1 and 0x41 as 65.
int SignExtended(uint8_t byte) { return static_cast<int>(static_cast<int8_t>(byte)); }

}  // namespace

// Every transaction starts here: error text and frame count are reset, byte 0 is a placeholder
// that FinishFrame overwrites with the length, and the command letter follows it.
bool CommandProtocol::sendHead(char letter) {
    error_ = "(unknown)";
    count_ = 0;
    return sendB(0) && sendB(static_cast<uint8_t>(letter));
}

bool CommandProtocol::sendB(uint8_t value) {
    // count_ never passes capacity_, so the && chains of the wider sends stop at the first byte
    // that does not fit.
    if (count_ >= capacity_) return false;
    frame_[count_++] = value;
    return true;
}

size_t CommandProtocol::sendBytes(const uint8_t* bytes, size_t count) {
    // Copies only the room left (capacity_ minus count_, which stays non-negative because count_
    // never exceeds capacity_); callers compare the returned count with what they asked for.
    const size_t n = std::min(count, capacity_ - count_);
    std::copy_n(bytes, n, frame_.begin() + static_cast<std::ptrdiff_t>(count_));
    count_ += n;
    return n;
}

bool CommandProtocol::sendA(uint16_t address) {
    // Low byte, then only the high nibble: bits 12 to 15 are dropped, so 0x1ABC goes out as 0xBC,
    // 0x0A.
    return sendB(static_cast<uint8_t>(address & 0xFF)) && sendB(static_cast<uint8_t>((address >> 8) & 0x0F));
}

bool CommandProtocol::sendW(uint16_t value) {
    return sendB(static_cast<uint8_t>(value)) && sendB(static_cast<uint8_t>(value >> 8));
}

// Little-endian through sendW: 0x11223344 goes out as 44 33 22 11.
bool CommandProtocol::sendL(uint32_t value) {
    return sendW(static_cast<uint16_t>(value)) && sendW(static_cast<uint16_t>(value >> 16));
}

bool CommandProtocol::sendT(uint8_t b0, uint8_t b1, uint8_t b2) { return sendB(b0) && sendB(b1) && sendB(b2); }

const uint8_t* CommandProtocol::FinishFrame() {
    // The length byte counts the bytes after itself: head, letter and three argument bytes give
    // count_ 5 and a length of 4. An empty frame is left untouched.
    if (count_ > 0) frame_[0] = static_cast<uint8_t>(count_ - 1);
    return frame_.data();
}

void CommandProtocol::ResetFrame() {
    count_ = 0;
    position_ = 0;
}

bool CommandProtocol::ReadBytes(uint8_t* out, size_t count, const char* timeoutText) {
    // A read past answerLimit_ means the answer was too short; it fails with the caller's time-out
    // text. A null `out` skips the bytes.
    if (position_ + count > answerLimit_) {
        error_ = timeoutText;
        return false;
    }
    if (out) std::memcpy(out, AnswerFrame() + position_, count);
    position_ += count;
    return true;
}

bool CommandProtocol::receiveCmd(char expected) {
    // Position 0 while the link fetches the answer, then 1 so the length byte is skipped and the
    // letter is read next.
    position_ = 0;
    if (!ReadAnswer()) return false;
    position_ = 1;
    uint8_t letter = 0;
    if (!ReadBytes(&letter, 1, "Timeout error")) return false;
    // The unit did not know the command; the next three bytes are the request's length byte,
    // letter and sub-command, printed signed.
    if (letter == 'u') {
        uint8_t unknown[3];
        if (!ReadBytes(unknown, 3, "Timeout error in receiveCmd('u')")) return false;
        error_ = Format("Unknown CMD in receiveCmd(%d'%c'%d)", SignExtended(unknown[0]), SignExtended(unknown[1]),
                        SignExtended(unknown[2]));
        return false;
    }
    if (letter != static_cast<uint8_t>(expected)) {
        error_ = Format("Cmd wrong (0x%02X != 0x%02X)", static_cast<unsigned>(SignExtended(letter)),
                        static_cast<unsigned>(static_cast<uint8_t>(expected)));
        return false;
    }
    return true;
}

bool CommandProtocol::receiveSubK(char letter, uint8_t sub) {
    uint8_t echo = 0;
    // The echoed sub-command is already masked to its low 6 bits by receiveBaseK before the
    // comparison.
    if (!receiveCmd(letter) || !receiveBaseK(&echo)) return false;
    if (echo != sub) {
        error_ = Format("Returned sub-command wrong in receiveSubK('%c', %d), %d != %d", letter, sub, echo, sub);
        return false;
    }
    return true;
}

bool CommandProtocol::receiveSubKk(char letter, uint8_t sub) {
    uint8_t echo = 0;
    if (!receiveCmd(letter) || !receiveBaseK(&echo)) return false;
    if (echo != sub) {
        error_ = Format("Returned sub-command wrong in receiveSubKk('%c', %d), %d != %d", letter, sub, echo, sub);
        return false;
    }
    // After the echo comes a status byte; any non-zero value is the unit's error code and ends the
    // transaction.
    uint8_t status = 0;
    if (!receiveBaseK(&status)) return false;
    if (status != 0) {
        error_ = Format("Device reports error in receiveSubKk('%c', %d), 0x%02X", letter, sub, status);
        return false;
    }
    return true;
}

bool CommandProtocol::receiveBaseK(uint8_t* out) {
    uint8_t value = 0;
    if (!ReadBytes(&value, 1, "Timeout error in receiveBaseK()")) return false;
    // The top two bits carry flags and are masked off: 0x45 yields 0x05.
    if (out) *out = value & 0x3F;
    return true;
}

bool CommandProtocol::receiveBaseB(uint8_t* out) { return ReadBytes(out, 1, "Timeout error in receiveBaseB()"); }

bool CommandProtocol::receiveBaseH(uint16_t& out) {
    uint8_t bytes[2];
    if (!ReadBytes(bytes, 2, "Timeout error in receiveBaseH()")) return false;
    out = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    // The value is stored even when 1024 or more, but the call then fails and error_ keeps its
    // earlier text.
    return out < 1024;
}

bool CommandProtocol::receiveBaseW(uint16_t& out) {
    uint8_t bytes[2];
    if (!ReadBytes(bytes, 2, "Timeout error in receiveBaseW()")) return false;
    out = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool CommandProtocol::receiveBaseS(uint32_t& out) {
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4, "Timeout error in receiveBaseS()")) return false;
    out = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
          (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool CommandProtocol::receiveBaseS3(uint32_t& out) {
    uint8_t bytes[3];
    if (!ReadBytes(bytes, 3, "Timeout error in receiveBaseS()")) return false;
    out = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
          (static_cast<uint32_t>(bytes[2]) << 16);
    // 24-bit little-endian value, accepted only below 0x40000: bytes 00 00 04 give 0x40000 and
    // fail.
    return out < 0x40000;
}

bool CommandProtocol::receiveBaseT(uint8_t out[3]) { return ReadBytes(out, 3, "Timeout error in receiveBaseT()"); }

// The link decides: HID always accepts; Ethernet requires the read position to equal the answer's
// length byte.
bool CommandProtocol::receiveEnd() { return AnswerConsumed(); }

uint32_t HidProtocol::SetTimeout(uint32_t ms) { return port_ ? port_->SetTimeout(ms) : 0; }

bool HidProtocol::sendTail() {
    // The count is taken before FinishFrame, and the frame is cleared whether or not the report
    // was written.
    const size_t count = FrameCount();
    const uint8_t* frame = FinishFrame();
    const bool written = port_ != nullptr && port_->WriteReport(frame, count);
    ClearFrame();
    if (!written) {
        error_ = "USB HID communication error";
        return false;
    }
    return true;
}

bool HidProtocol::ReadAnswer() {
    if (port_ == nullptr || !port_->ReadReport()) {
        error_ = "Timeout error";
        return false;
    }
    return true;
}

bool HidProtocol::ReadNextReport() { return port_ != nullptr && port_->ReadReport(); }

const uint8_t* HidProtocol::AnswerFrame() const {
    // Without a port the reads see a static all-zero frame instead of dereferencing a null port.
    static const std::array<uint8_t, kHidFrameSize> kNone{};
    return port_ ? port_->IncomingFrame() : kNone.data();
}

bool EthernetCommandPort::sendTail() {
    error_.clear();
    const size_t count = FrameCount();
    const uint8_t* frame = FinishFrame();
    // Datagram layout: the 22-byte header addressed to the unit, a zero reserved byte at 22, the
    // frame from 23; a 5-byte frame gives a length of 28.
    const DatagramHeader header = HeaderAddressedTo(*info_, kPacketCommand);
    std::copy(header.begin(), header.end(), datagram_.begin());
    datagram_[header.size()] = 0;  // reserved; the frame follows
    std::copy_n(frame, count, datagram_.begin() + header.size() + 1);
    const size_t length = header.size() + 1 + count;
    ClearFrame();
    // Cleared so bytes of an earlier answer cannot be read as part of this one.
    answer_.fill(0);
    UdpChannel& channel = Channel();
    const int got =
        channel.Exchange(*info_, datagram_.data(), length, kPacketCommand, answer_.data(), answer_.size(), attempts_);
    // The channel's text is copied on success as well, so error_ always mirrors the last exchange.
    if (channel.Error().empty())
        error_.clear();
    else
        error_ = channel.Error();
    if (got <= 0) return false;
    return TakeAnswer(channel.LastDatagram());
}

bool EthernetCommandPort::TakeAnswer(std::span<const uint8_t> datagram) {
    // Datagram bytes from 22 on land at answer_[0], so answer_[1] is the length byte and
    // AnswerFrame starts at answer_+1. A 30-byte datagram is accepted only with a length byte of
    // 7.
    answer_.fill(0);
    if (datagram.size() > kDatagramHeaderSize)
        std::memcpy(answer_.data(), datagram.data() + kDatagramHeaderSize,
                    std::min(answer_.size(), datagram.size() - kDatagramHeaderSize));
    // The frame must fill the datagram exactly.
    return datagram.size() - kPayloadDataAt == answer_[1];
}

}  // namespace zbrv
