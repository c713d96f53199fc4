// Command frames to a unit: building a request frame, reading its answer frame, and the
// two links that carry them (a HID report, or a UDP datagram of packet type 10).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "link/answer_wait.h"
#include "link/device_info.h"
#include "link/hid_port.h"
#include "link/udp_channel.h"

namespace zbrv {

inline constexpr size_t kEthernetFrameSize = 140;
// The Ethernet answer buffer: datagram bytes from 22 on (a reserved byte, then the frame).
inline constexpr size_t kEthernetAnswerSize = 142;

// The frame building and answer reading that both links share. A transaction is
// sendHead, sendK(sub), arguments, sendTail, receiveSubK/receiveSubKk, result reads,
// receiveEnd; the first failing step ends it and leaves its text in Error().
class CommandProtocol {
public:
    virtual ~CommandProtocol() = default;
    CommandProtocol(const CommandProtocol&) = delete;
    CommandProtocol& operator=(const CommandProtocol&) = delete;

    const std::string& Error() const { return error_; }
    void SetError(std::string text) { error_ = std::move(text); }

    virtual bool IsEthernet() const = 0;
    // Flash data bytes per program block: 52 on HID, 128 on Ethernet.
    virtual size_t FlashBlockSize() const = 0;
    // The link's answer time-out; returns the previous value.
    virtual uint32_t SetTimeout(uint32_t ms) = 0;
    // Attempts of each later transaction's exchange on Ethernet (10 unless set); returns the
    // previous number. A HID report is written once, whatever is set.
    virtual unsigned SetAttempts(unsigned attempts) { return attempts; }

    // Each send returns false once the frame is full.
    [[nodiscard]] bool sendHead(char letter);
    [[nodiscard]] bool sendB(uint8_t value);
    [[nodiscard]] bool sendK(uint8_t value) { return sendB(value); }
    [[nodiscard]] bool sendA(uint16_t address);  // 12-bit address
    [[nodiscard]] bool sendW(uint16_t value);
    [[nodiscard]] bool sendL(uint32_t value);
    [[nodiscard]] bool sendT(uint8_t b0, uint8_t b1, uint8_t b2);
    // sendB for each byte of a run; returns how many fitted.
    size_t sendBytes(const uint8_t* bytes, size_t count);
    [[nodiscard]] virtual bool sendTail() = 0;

    [[nodiscard]] bool receiveCmd(char expected);
    [[nodiscard]] bool receiveSubK(char letter, uint8_t sub);
    [[nodiscard]] bool receiveSubKk(char letter, uint8_t sub);
    [[nodiscard]] bool receiveBaseK(uint8_t* out = nullptr);
    [[nodiscard]] bool receiveBaseB(uint8_t* out = nullptr);
    [[nodiscard]] bool receiveBaseH(uint16_t& out);
    [[nodiscard]] bool receiveBaseW(uint16_t& out);
    [[nodiscard]] bool receiveBaseS(uint32_t& out);
    [[nodiscard]] bool receiveBaseS3(uint32_t& out);
    [[nodiscard]] bool receiveBaseT(uint8_t out[3]);
    [[nodiscard]] bool receiveEnd();

    // Clears the frame and the answer position (after a failed identification).
    void ResetFrame();
    size_t FrameCount() const { return count_; }
    // The answer frame: its byte 0 is the length byte, byte 1 the answer letter.
    virtual const uint8_t* AnswerFrame() const = 0;

protected:
    CommandProtocol(size_t frameCapacity, size_t answerLimit) : capacity_(frameCapacity), answerLimit_(answerLimit) {}

    // Makes the answer frame available; HID reads one report here.
    virtual bool ReadAnswer() = 0;
    // receiveEnd's check of the consumed answer.
    virtual bool AnswerConsumed() const = 0;
    // Writes the length byte; returns the frame to transmit.
    const uint8_t* FinishFrame();
    void ClearFrame() { count_ = 0; }
    size_t Position() const { return position_; }

    std::string error_;

private:
    bool ReadBytes(uint8_t* out, size_t count, const char* timeoutText);

    std::array<uint8_t, kEthernetFrameSize> frame_{};
    size_t count_ = 0;
    size_t capacity_;
    size_t answerLimit_;
    size_t position_ = 0;
};

// Command frames in HID reports. Holds the port and the `identified` flag.
class HidProtocol final : public CommandProtocol {
public:
    explicit HidProtocol(HidPort* port = nullptr) : CommandProtocol(kHidFrameSize, kHidFrameSize), port_(port) {}

    void SetPort(HidPort* port) { port_ = port; }
    HidPort* Port() const { return port_; }
    bool identified = false;

    bool IsEthernet() const override { return false; }
    size_t FlashBlockSize() const override { return 52; }
    uint32_t SetTimeout(uint32_t ms) override;
    [[nodiscard]] bool sendTail() override;
    // Reads one further report (the screenshot stream); false when none arrived.
    [[nodiscard]] bool ReadNextReport();
    const uint8_t* AnswerFrame() const override;

protected:
    bool ReadAnswer() override;
    bool AnswerConsumed() const override { return true; }

private:
    HidPort* port_;
};

// Command frames in UDP datagrams of packet type 10 to one LAN unit, on a channel of its own
// or on the channel of the unit's link (whose sockets then serve both).
class EthernetCommandPort final : public CommandProtocol {
public:
    explicit EthernetCommandPort(const DeviceInfo& info)
        : CommandProtocol(kEthernetFrameSize, kEthernetAnswerSize - 1), ownInfo_(info), info_(&ownInfo_) {
        channel_.timeoutMs = AnswerWaitMs();
    }
    EthernetCommandPort(const DeviceInfo& info, UdpChannel& channel)
        : CommandProtocol(kEthernetFrameSize, kEthernetAnswerSize - 1), shared_(&channel), info_(&info) {}

    bool IsEthernet() const override { return true; }
    size_t FlashBlockSize() const override { return 128; }
    uint32_t SetTimeout(uint32_t ms) override { return Channel().SetTimeout(ms); }
    unsigned SetAttempts(unsigned attempts) override { return std::exchange(attempts_, attempts); }
    [[nodiscard]] bool sendTail() override;
    const uint8_t* AnswerFrame() const override { return answer_.data() + 1; }
    // Takes an answer datagram as the link received it: its bytes from 22 on become the
    // answer. True when the frame fills the datagram exactly (sendTail's acceptance).
    [[nodiscard]] bool TakeAnswer(std::span<const uint8_t> datagram);

    UdpChannel& Channel() { return shared_ ? *shared_ : channel_; }
    const DeviceInfo& Info() const { return *info_; }

protected:
    bool ReadAnswer() override { return true; }
    bool AnswerConsumed() const override { return Position() == answer_[1]; }

private:
    UdpChannel channel_;
    UdpChannel* shared_ = nullptr;
    // A port of its own keeps a copy of the unit's record; one on the link's channel reads
    // the link's record, which outlives it.
    DeviceInfo ownInfo_;
    const DeviceInfo* info_;
    std::array<uint8_t, kEthernetAnswerSize> answer_{};
    std::array<uint8_t, kDatagramHeaderSize + 1 + kEthernetFrameSize> datagram_{};  // the request being sent
    unsigned attempts_ = 10;
};

}  // namespace zbrv
