// The Ethernet link against a loopback responder: exchange and its acceptance rules, the
// header, command frames in datagrams, control/profile/parameter requests and record reads.
#include <gtest/gtest.h>

#include "link/command_protocol.h"
#include "link/flash_commands.h"
#include "link/record_transfer.h"
#include "link/udp_channel.h"
#include "link_fakes.h"
#include "platform/clock.h"
#include "platform/ui_hooks.h"
#include "record_fixtures.h"

namespace zbrv {
namespace {

using test::AnswerDatagram;
using test::Bytes;
using test::CommandAnswer;

constexpr std::array<uint8_t, 6> kMac{0x00, 0x20, 0x4A, 0x01, 0x02, 0x03};
constexpr std::array<uint8_t, 6> kOtherMac{0x00, 0x20, 0x4A, 0x09, 0x09, 0x09};
// A command datagram: the header, a reserved byte, then the frame.
constexpr size_t kFrameAt = kPayloadDataAt;

// Copies the kMacSize bytes at kTargetMacAt so a whole target MAC can be compared in one check.
// The datagram must be at least kTargetMacAt + kMacSize bytes long, or the iterators run past its
// end.
Bytes TargetMac(const Bytes& datagram) {
    return Bytes(datagram.begin() + kTargetMacAt, datagram.begin() + kTargetMacAt + kMacSize);
}

// Puts kMac into the header at kSenderMacAt. TargetCases shows that this MAC becomes the target
// MAC of requests to the unit. The responders send kMac as the sender of their answers.
DeviceInfo UnitAt(const std::string& hostText) {
    DeviceInfo info;
    info.hostText = hostText;
    std::copy(kMac.begin(), kMac.end(), info.header.begin() + kSenderMacAt);
    return info;
}

// scopedUi is built from ui, so it is declared after it and destroyed before it. Exchanges pump
// the scripted hooks while they wait, which is what PumpCount counts.
class UdpLink : public ::testing::Test {
protected:
    // Assigning the unique_ptr destroys any earlier responder before info is pointed at the new
    // one's host text. A test that calls Serve twice then talks only to the latest unit.
    void Serve(test::UdpResponder::Handler handler) {
        responder = std::make_unique<test::UdpResponder>(std::move(handler));
        info = UnitAt(responder->HostText());
    }

    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi{ui};
    std::unique_ptr<test::UdpResponder> responder;
    DeviceInfo info;
    UdpChannel channel;
};

TEST_F(UdpLink, ExchangeReturnsTheDatagramLengthAndItsBytesFrom22) {
    Serve([](const Bytes&) { return std::vector<Bytes>{AnswerDatagram(kMac, 0, {3, 'a', 'b', 'c'})}; });
    // The password code is taken when DatagramTo builds the header. Because it is reset to 0
    // before the exchange, the bytes 0x44 0x33 0x22 0x11 checked below must come from that build,
    // stored little-endian.
    SetGlobalPasswordCode(0x11223344);
    Bytes request = DatagramTo(&info, kPacketRecord);
    request.push_back(0);
    SetGlobalPasswordCode(0);
    uint8_t reply[100] = {};
    // 26 is the whole datagram: 22 header bytes plus the four answer bytes. The reply holds the
    // datagram from offset 22 on, so reply[0] is the type byte 3 that the expected-type argument
    // matched.
    ASSERT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 2), 26);
    EXPECT_EQ(Bytes(reply, reply + 4), (Bytes{3, 'a', 'b', 'c'}));
    EXPECT_EQ(reply[4], 0);  // past the datagram: no meaning

    const Bytes sent = responder->Requests().at(0);
    EXPECT_EQ(sent[kHeaderLengthAt], 22);
    EXPECT_EQ(sent[kHeaderFormatAt], 2);
    EXPECT_EQ(sent[kSenderModeAt], 4);
    EXPECT_EQ(sent[kAddressingAt], 0);  // loopback counts as the same subnet: addressed to the MAC
    EXPECT_EQ(TargetMac(sent), Bytes(kMac.begin(), kMac.end()));
    EXPECT_EQ(sent[kPacketTypeAt], kPacketRecord);
    EXPECT_EQ(Bytes(sent.begin() + kPasswordCodeAt, sent.begin() + kDatagramHeaderSize),
              (Bytes{0x44, 0x33, 0x22, 0x11}));

    // A small reply buffer cuts the copy.
    EXPECT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, 2, 1), 2);
}

// The first exchange takes a 62-byte datagram (22 + 40 bytes of 0xEE) under type 11. The reply is
// then filled with 0x55 so that any byte left unwritten would show. The 23-byte answer must leave
// reply[1..22] zero.
TEST_F(UdpLink, BytesPastAShortAnswerAreZerosNotTheLongerAnswerBefore) {
    int count = 0;
    Serve([&](const Bytes&) {
        return std::vector<Bytes>{++count == 1 ? AnswerDatagram(kMac, 0, Bytes(40, 0xEE))
                                               : AnswerDatagram(kMac, 0, {3})};
    });
    Bytes request(23, 0);
    uint8_t reply[64] = {};
    ASSERT_EQ(channel.Exchange(info, request.data(), request.size(), 11, reply, sizeof reply, 1), 62);
    std::fill(std::begin(reply), std::end(reply), 0x55);
    ASSERT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 1), 23);
    EXPECT_EQ(reply[0], 3);
    EXPECT_EQ(Bytes(reply + 1, reply + 23), Bytes(22, 0));
}

// One channel serves two units. Each exchange goes to the host of the DeviceInfo it is given. The
// marks 1, 2, 1, 2 show that each answer came from that unit, and each responder sees exactly two
// requests.
TEST_F(UdpLink, ExchangesFollowTheUnitTheyAreGiven) {
    Serve([](const Bytes&) { return std::vector<Bytes>{AnswerDatagram(kMac, 0, {3, 1})}; });
    test::UdpResponder second([](const Bytes&) { return std::vector<Bytes>{AnswerDatagram(kMac, 0, {3, 2})}; });
    const DeviceInfo other = UnitAt(second.HostText());
    Bytes request(23, 0);
    uint8_t reply[2] = {};
    const std::pair<const DeviceInfo*, uint8_t> turns[] = {{&info, 1}, {&other, 2}, {&info, 1}, {&other, 2}};
    for (const auto& [unit, mark] : turns) {
        ASSERT_EQ(channel.Exchange(*unit, request.data(), request.size(), 3, reply, sizeof reply, 1), 2);
        EXPECT_EQ(reply[1], mark);
    }
    EXPECT_EQ(responder->Requests().size(), 2u);
    EXPECT_EQ(second.Requests().size(), 2u);
}

// With no answer, each of the three attempts sends one request and pumps the UI once, so three
// requests and three pumps. The 256-attempt call still returns -1 and sends nothing more.
TEST_F(UdpLink, LostAnswersUseEveryAttempt) {
    Serve([](const Bytes&) { return std::vector<Bytes>{}; });
    channel.timeoutMs = 20;
    Bytes request = DatagramTo(&info, kPacketRecord);
    request.push_back(0);
    uint8_t reply[8];
    // -1 marks a failed receive after all attempts. A failed send returns 0 instead, as
    // SendFailureEndsAtTheFirstAttempt shows.
    EXPECT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 3), -1);
    EXPECT_EQ(channel.Error(), "Timeout while waiting for acknowledge");
    EXPECT_EQ(responder->Requests().size(), 3u);
    EXPECT_EQ(ui.PumpCount(), 3);
    EXPECT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 256), -1);
    EXPECT_EQ(responder->Requests().size(), 3u);  // 256 attempts are none
}

// A 22-byte, header-only answer has no type byte. The one attempt ends with the short-data text
// instead of waiting out the timeout. The next exchange's request gets the 23-byte answer: the
// return is capped at 8 by the reply size, while LastDatagramLength keeps the full 23.
TEST_F(UdpLink, HeaderOnlyAnswerEndsTheAttempt) {
    int count = 0;
    Serve([&](const Bytes&) {
        return std::vector<Bytes>{++count == 1 ? AnswerDatagram(kMac, 0, {}) : AnswerDatagram(kMac, 0, {3})};
    });
    channel.timeoutMs = 200;
    Bytes request(23, 0);
    uint8_t reply[8];
    EXPECT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 1), -1);
    EXPECT_EQ(channel.Error(), "Not enough data received.");
    EXPECT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 2), 8);
    EXPECT_EQ(channel.LastDatagramLength(), 23u);
}

// Type 3 passes over the datagram whose first answer byte is 99 and takes the next one, so
// reply[1] is 2. Type 11 takes the first datagram whatever its byte, so reply[1] is 1. Each
// exchange sends a single request.
TEST_F(UdpLink, ForeignAnswersDoNotEndTheWait) {
    Serve([](const Bytes&) {
        return std::vector<Bytes>{AnswerDatagram(kMac, 7, {99, 1}), AnswerDatagram(kMac, 7, {3, 2})};
    });
    channel.timeoutMs = 200;
    Bytes request(23, 0);
    uint8_t reply[8];
    ASSERT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 1), 8);
    EXPECT_EQ(reply[1], 2);
    // Type 11 takes the first answer whatever it is.
    ASSERT_EQ(channel.Exchange(info, request.data(), request.size(), 11, reply, sizeof reply, 1), 8);
    EXPECT_EQ(reply[1], 1);
    EXPECT_EQ(responder->Requests().size(), 2u);
}

// The foreign handler's datagram carries the same kMac as its sender, yet reply[1] is 2, from the
// unit's own handler. The sender MAC alone does not get an answer taken here.
TEST_F(UdpLink, AnswersFromOtherHostsAreSkipped) {
    Serve([](const Bytes&) { return std::vector<Bytes>{AnswerDatagram(kMac, 0, {3, 2})}; });
    responder->SetForeign([](const Bytes&) { return std::vector<Bytes>{AnswerDatagram(kMac, 0, {3, 1})}; });
    channel.timeoutMs = 200;
    Bytes request(23, 0);
    uint8_t reply[2] = {};
    ASSERT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 1), 2);
    EXPECT_EQ(reply[1], 2);

    // The record read takes only the unit's own answer too.
    std::vector<uint8_t> setup(2013);
    // A full record now comes through the foreign handler, while the unit still answers {3, 2}.
    // The short-data error shows that the read was built from the unit's two-byte answer, not from
    // the foreign record.
    responder->SetForeign([](const Bytes&) {
        return std::vector<Bytes>{test::RecordAnswer(test::UnitRecord(47, {{7, 30}}))};
    });
    EXPECT_FALSE(ReadWholeRecord(channel, info, test::DefaultRecord(false), setup));
    EXPECT_EQ(channel.Error(), "Setup: Received not enough bytes to create setup structure.");  // the unit's own
}

// 70000 bytes is more than one UDP datagram can carry, so the first send fails. The exchange
// returns 0 with 10040, the Windows number for EMSGSIZE. No wait begins, so there is no UI pump,
// and the other nine attempts are never used.
TEST_F(UdpLink, SendFailureEndsAtTheFirstAttempt) {
    Serve([](const Bytes&) { return std::vector<Bytes>{}; });
    Bytes huge(70000, 0);
    uint8_t reply[8];
    EXPECT_EQ(channel.Exchange(info, huge.data(), huge.size(), 3, reply, sizeof reply, 10), 0);
    EXPECT_EQ(channel.Error(), "Send failed with socket error 10040 (Message too long)");
    EXPECT_EQ(ui.PumpCount(), 0);
}

TEST(UdpHeader, TargetCases) {
    Bytes header = DatagramTo(nullptr, kPacketInfo);
    EXPECT_EQ(header[kAddressingAt], 0xFF);
    EXPECT_EQ(TargetMac(header), Bytes(6, 0xFF));

    DeviceInfo routed = UnitAt("");
    routed.ipText = "203.0.113.77";
    routed.reachByBroadcast = false;
    if (!SameSubnet(routed.ipText)) {
        header = DatagramTo(&routed, kPacketControl);
        EXPECT_EQ(header[kAddressingAt], 0xFF);
        EXPECT_EQ(TargetMac(header), (Bytes{1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    routed.reachByBroadcast = true;
    header = DatagramTo(&routed, kPacketControl);
    EXPECT_EQ(header[kAddressingAt], 0);
    EXPECT_EQ(TargetMac(header), Bytes(kMac.begin(), kMac.end()));

    DeviceInfo noMac;
    noMac.ipText = "127.0.0.5";
    header = DatagramTo(&noMac, kPacketControl);
    EXPECT_EQ(header[kAddressingAt], 0xFF);
}

// Empty text and text that is not an address are not local. Any 127.x address counts as the same
// subnet, and a trailing ":port" is accepted.
TEST(UdpHeader, SameSubnetRules) {
    EXPECT_FALSE(SameSubnet(""));
    EXPECT_FALSE(SameSubnet("not-an-address"));
    EXPECT_TRUE(SameSubnet("127.0.0.2"));
    EXPECT_TRUE(SameSubnet("127.3.2.1:9000"));
}

// POSIX errno values map to the Winsock numbers that appear in the channel's error texts. A value
// with no mapping, such as EBADF, comes back unchanged.
TEST(UdpErrors, WindowsNumbers) {
    EXPECT_EQ(SocketErrorNumber(ECONNRESET), 10054);
    EXPECT_EQ(SocketErrorNumber(EACCES), 10013);
    EXPECT_EQ(SocketErrorNumber(EMSGSIZE), 10040);
    EXPECT_EQ(SocketErrorNumber(EADDRINUSE), 10048);
    EXPECT_EQ(SocketErrorNumber(ENETDOWN), 10050);
    EXPECT_EQ(SocketErrorNumber(ENETUNREACH), 10051);
    EXPECT_EQ(SocketErrorNumber(ECONNREFUSED), 10061);
    EXPECT_EQ(SocketErrorNumber(EBADF), EBADF);
}

// A unit answering command frames: firmware version 'E' 10 and a frame given by the test.
class UdpCommands : public UdpLink {
protected:
    // The responder stays silent for anything that is not a command datagram long enough to hold
    // the frame's length, letter and sub bytes. The sub is the third frame byte, as in {2, 'E',
    // 10}. A test's answer function decides the reply, and an empty datagram means silence.
    // Without one, sub 10 gets version bytes 0x11 0x03 after status 0, and any other sub gets
    // status 0 alone.
    void SetUp() override {
        Serve([this](const Bytes& request) -> std::vector<Bytes> {
            if (request.size() < kFrameAt + 3 || request[kPacketTypeAt] != kPacketCommand) return {};
            const uint8_t sub = request[kFrameAt + 2];
            if (answer) {
                Bytes datagram = answer(sub);
                if (datagram.empty()) return {};
                return {datagram};
            }
            if (sub == 10) return {CommandAnswer(kMac, 'e', 10, {0, 0x11, 0x03})};
            return {CommandAnswer(kMac, 'e', sub, {0})};
        });
    }

    std::function<Bytes(uint8_t)> answer;
};

// The frame is the length 2, covering letter and sub, then 'E' and 10, so the datagram is kFrameAt
// + 3 = 26 bytes. The version 0x0311 is read little-endian from the bytes 0x11 0x03 that follow
// the status byte.
TEST_F(UdpCommands, FirmwareVersionInADatagram) {
    EthernetCommandPort port(info);
    uint16_t version = 0;
    ASSERT_TRUE(GetFirmwareVersion(port, version));
    EXPECT_EQ(version, 0x0311);
    const Bytes sent = responder->Requests().at(0);
    ASSERT_EQ(sent.size(), 26u);
    EXPECT_EQ(sent[kAddressingAt], 0);
    EXPECT_EQ(sent[kPacketTypeAt], kPacketCommand);
    EXPECT_EQ(sent[kPayloadCodeAt], 0);
    EXPECT_EQ(Bytes(sent.begin() + kFrameAt, sent.end()), (Bytes{2, 'E', 10}));
}

// The byte pushed after the command answer makes the datagram longer than its frame says.
TEST_F(UdpCommands, AnswerLongerThanItsFrameIsRefused) {
    answer = [](uint8_t) {
        Bytes datagram = CommandAnswer(kMac, 'e', 10, {0, 0x11, 0x03});
        datagram.push_back(0);
        return datagram;
    };
    EthernetCommandPort port(info);
    uint16_t version = 0;
    EXPECT_FALSE(GetFirmwareVersion(port, version));
    EXPECT_EQ(responder->Requests().size(), 1u);  // accepted by the exchange, refused by the frame check
}

// This time 0x77 lies inside the frame, so the frame check passes, but the version read leaves it
// unread and the read fails at the end of the answer.
TEST_F(UdpCommands, UnreadAnswerBytesFailReceiveEnd) {
    answer = [](uint8_t) { return CommandAnswer(kMac, 'e', 10, {0, 0x11, 0x03, 0x77}); };
    EthernetCommandPort port(info);
    uint16_t version = 0;
    EXPECT_FALSE(GetFirmwareVersion(port, version));
    EXPECT_EQ(port.Error(), "");  // receiveEnd leaves the text as it was
}

// After sendHead, the loop's 138 sendB calls bring the frame to 140 bytes, counting the head as
// two. The next byte is refused.
TEST_F(UdpCommands, FrameHolds140Bytes) {
    EthernetCommandPort port(info);
    ASSERT_TRUE(port.sendHead('E'));
    for (int i = 2; i < 140; ++i) ASSERT_TRUE(port.sendB(0));
    EXPECT_FALSE(port.sendB(0));
}

// 256 bytes go as two frames of 128 data bytes each, with five frame bytes before the data. Bytes
// 3 and 4 of the second frame hold 128, little-endian. A last frame of sub 9 follows, carrying the
// address 0x8000 as 0x00 0x80 and then two zero bytes.
TEST_F(UdpCommands, ProgramFlashIn128ByteBlocks) {
    EthernetCommandPort port(info);
    std::vector<uint8_t> page(256, 0x5A);
    ASSERT_TRUE(ProgramFlash(port, 0x8000, page.data(), page.size()));
    const std::vector<Bytes> sent = responder->Requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].size(), kFrameAt + 5 + 128);
    EXPECT_EQ(sent[1][kFrameAt + 3] | (sent[1][kFrameAt + 4] << 8), 128);
    EXPECT_EQ(Bytes(sent[2].begin() + kFrameAt, sent[2].end()), (Bytes{6, 'E', 9, 0x00, 0x80, 0, 0}));
}

// With SetTimeout(10) and no answer, the one version command is sent ten times before it fails.
// The port then reports the channel's own timeout text.
TEST_F(UdpCommands, LostCommandAnswersReportTheChannelText) {
    answer = [](uint8_t) { return Bytes{}; };
    EthernetCommandPort port(info);
    port.SetTimeout(10);
    uint16_t version = 0;
    EXPECT_FALSE(GetFirmwareVersion(port, version));
    EXPECT_EQ(port.Error(), "Timeout while waiting for acknowledge");
    EXPECT_EQ(responder->Requests().size(), 10u);
}

// FakeClock adds up sleeps instead of waiting. The 1000 ms wait reported by sub 39 comes first,
// then 100 ms before each of 20 probes. The probes are control version queries, which this
// responder never answers, so each uses two attempts, 40 requests in all. The final text differs
// from the channel's timeout text.
TEST_F(UdpCommands, StartApplicationGivesUpAfterTwentyProbes) {
    platform::FakeClock clock;
    platform::ScopedClock scopedClock(clock);
    answer = [](uint8_t sub) {
        if (sub == 39) return CommandAnswer(kMac, 'e', 39, {0, 0xE8, 0x03, 0, 0});  // 1000 ms
        return CommandAnswer(kMac, 'e', sub, {0});
    };
    EthernetCommandPort port(info);
    port.SetTimeout(5);
    EXPECT_FALSE(StartApplication(port));
    EXPECT_EQ(port.Error(), "Timeout while waiting for acknowledge.\nAfter several retries");
    EXPECT_EQ(clock.TotalSleptMs(), 1000u + 20 * 100u);
    size_t probes = 0;
    for (const Bytes& request : responder->Requests())
        probes += request[kPacketTypeAt] == kPacketControl && request[kPayloadCodeAt] == kControlVersion;
    EXPECT_EQ(probes, 40u);  // 20 probes of 2 attempts each
}

// The version answer's bytes 78 56 34 12 read little-endian give 0x12345678. Other codes are
// echoed with no result bytes, so a request that asks for a result fails. A one-byte argument
// makes the datagram 24 bytes, with the argument at kPayloadDataAt. A null argument with a nonzero
// length fails with "Illegal arguments.".
TEST_F(UdpLink, ControlRequestResultAndArguments) {
    Serve([](const Bytes& request) -> std::vector<Bytes> {
        if (request[kPayloadCodeAt] == kControlVersion) return {AnswerDatagram(kMac, 0, {3, 0x78, 0x56, 0x34, 0x12})};
        return {AnswerDatagram(kMac, 0, {request[kPayloadCodeAt]})};
    });
    uint32_t result = 0;
    ASSERT_TRUE(ControlRequest(channel, info, kControlVersion, nullptr, 0, &result));
    EXPECT_EQ(result, 0x12345678u);
    // An answer without the four result bytes gives no result.
    EXPECT_FALSE(ControlRequest(channel, info, kControlReboot, nullptr, 0, &result));
    EXPECT_EQ(channel.Error(), "Not enough data received.");
    const uint8_t on = 1;
    EXPECT_TRUE(ControlRequest(channel, info, kControlTestRoutine, &on, 1));
    EXPECT_EQ(responder->Requests().back().size(), 24u);
    EXPECT_EQ(responder->Requests().back()[kPayloadDataAt], 1);
    EXPECT_FALSE(ControlRequest(channel, info, kControlTestRoutine, nullptr, 1));
    EXPECT_EQ(channel.Error(), "Illegal arguments.");
}

// A unit with a configuration record, answering record reads and parameter writes.
class UdpRecords : public UdpLink {
protected:
    // Record reads get the record, or answerOverride when a test has set it. Every other
    // record-type request gets an acknowledge, and status requests get a status record built with
    // the status flag. The timeout is raised to 300 ms for these larger answers.
    void SetUp() override {
        record = test::UnitRecord(47, {{7, 30}, {11, 24}, {9, 7}});
        Serve([this](const Bytes& request) -> std::vector<Bytes> {
            const uint8_t type = request[kPacketTypeAt];
            if (type == kPacketRecord && request[kPayloadCodeAt] == kRecordRead)
                return {test::RecordAnswer(answerOverride.empty() ? record : answerOverride)};
            if (type == kPacketRecord) return {AnswerDatagram(kMac, kPacketAcknowledge, {kAcknowledged})};
            if (type == kPacketStatus) return {test::RecordAnswer(test::UnitRecord(48, {{4, 12}, {8, 8}}, true))};
            return {};
        });
        channel.timeoutMs = 300;
    }

    std::vector<uint8_t> record;
    std::vector<uint8_t> answerOverride;
    const std::vector<uint8_t> defaultSetup = test::DefaultRecord(false);
    const std::vector<uint8_t> defaultStatus = test::DefaultRecord(true);
};

// The caller's image and info.setupImage end up with the same bytes, and the raw answer is kept in
// info.rawRecord. The request is 24 bytes, with data byte 0; StoredConfigurationKeepsTheRawRecord
// shows this byte selects what is read.
TEST_F(UdpRecords, WholeRecordReadFillsBothImages) {
    std::vector<uint8_t> setup(2013, 0xAA);
    ASSERT_TRUE(ReadWholeRecord(channel, info, defaultSetup, setup));
    EXPECT_EQ(info.setupImage, setup);
    EXPECT_EQ(info.rawRecord, record);
    EXPECT_EQ(setup[1716 + 5], 11);
    EXPECT_EQ(responder->Requests().at(0).size(), 24u);
    EXPECT_EQ(responder->Requests().at(0)[kPayloadDataAt], 0);
}

// The size field at offset 4 now claims one byte more than the record holds. The read fails, and
// neither the caller's image nor the DeviceInfo images are touched.
TEST_F(UdpRecords, SizeMismatchFailsAndKeepsTheImages) {
    std::vector<uint8_t> setup(2013, 0xAA);
    answerOverride = record;
    test::PutU16(answerOverride, 4, static_cast<uint16_t>(record.size() + 1));
    EXPECT_FALSE(ReadWholeRecord(channel, info, defaultSetup, setup));
    EXPECT_EQ(channel.Error(), "Setup: Received size does not fit reported size.");
    EXPECT_EQ(setup, std::vector<uint8_t>(2013, 0xAA));
    EXPECT_TRUE(info.setupImage.empty());
    EXPECT_TRUE(info.rawRecord.empty());
}

// Grown to 1600 bytes with a size field that matches, the record still fails with the
// size-mismatch text, and the image keeps its 0xAA fill.
TEST_F(UdpRecords, RecordTooLargeForOneAnswerFails) {
    answerOverride = record;
    answerOverride.resize(1600, 0);
    test::PutU16(answerOverride, 4, 1600);
    std::vector<uint8_t> setup(2013, 0xAA);
    EXPECT_FALSE(ReadWholeRecord(channel, info, defaultSetup, setup));
    EXPECT_EQ(channel.Error(), "Setup: Received size does not fit reported size.");
    EXPECT_EQ(setup, std::vector<uint8_t>(2013, 0xAA));
}

// Reading with selector 3 puts 3 in the data byte and completes, but rawRecord stays empty. In the
// tests here it is filled by ReadWholeRecord, as WholeRecordReadFillsBothImages shows.
TEST_F(UdpRecords, StoredConfigurationKeepsTheRawRecord) {
    std::vector<uint8_t> image(2013);
    EXPECT_EQ(ReadRecord(channel, info, defaultSetup, image, 3), RecordReadResult::Complete);
    EXPECT_EQ(responder->Requests().at(0)[kPayloadDataAt], 3);
    EXPECT_TRUE(info.rawRecord.empty());
}

// The status read sends a 23-byte request with no data byte, and fills info.statusImage with the
// same bytes as the caller's image.
TEST_F(UdpRecords, StatusRead) {
    std::vector<uint8_t> status(960, 0);
    ASSERT_TRUE(ReadWholeStatus(channel, info, defaultStatus, status));
    EXPECT_EQ(info.statusImage, status);
    EXPECT_EQ(status[942], 8);
    EXPECT_EQ(responder->Requests().at(0).size(), 23u);
}

// After a record read, SetParameter turns setup offset 1716 + 19 into unitSystem + 19, where
// unitSystem is the u16 at offset 11 of the raw record. It sends one item of length 1 holding 5.
// Then the three range and size checks run, and none of them adds a datagram. Last, a 300-byte
// write is split into items of 255 and 45 bytes, each with its own item header.
TEST_F(UdpRecords, ParameterWriteSendsTranslatedItems) {
    std::vector<uint8_t> setup(2013);
    ASSERT_TRUE(ReadWholeRecord(channel, info, defaultSetup, setup));
    ASSERT_TRUE(SetParameter(channel, info, 0x05, 1, 1716 + 19));
    const Bytes sent = responder->Requests().back();
    const uint16_t unitSystem = test::GetU16(record, 11);
    ASSERT_EQ(sent.size(), kPayloadDataAt + 4);
    EXPECT_EQ(sent[kPayloadCodeAt], kParameterWrite);
    EXPECT_EQ(sent[kPayloadDataAt] | (sent[kPayloadDataAt + 1] << 8), unitSystem + 19);
    EXPECT_EQ(sent[kPayloadDataAt + kItemLengthAt], 1);
    EXPECT_EQ(sent[kPayloadDataAt + kItemDataAt], 5);

    const size_t before = responder->Requests().size();
    EXPECT_TRUE(WriteRange(channel, info, setup.data(), 53, 4, 4));
    EXPECT_FALSE(WriteRange(channel, info, setup.data(), 53, 3, 4));
    EXPECT_FALSE(WriteParameter(channel, info, 53, 0, setup.data()));
    EXPECT_EQ(channel.Error(), "Size is < 4 bytes. Doesn't make sense.");
    EXPECT_EQ(responder->Requests().size(), before);

    // 300 bytes go as two items in one datagram.
    std::vector<uint8_t> run(300, 0x42);
    ASSERT_TRUE(WriteParameter(channel, info, 800, run.size(), run.data()));
    const Bytes big = responder->Requests().back();
    EXPECT_EQ(big.size(), kPayloadDataAt + kItemDataAt + 255 + kItemDataAt + 45);
    EXPECT_EQ(big[kPayloadDataAt + kItemLengthAt], 255);
    EXPECT_EQ(big[kPayloadDataAt + kItemDataAt + 255 + kItemLengthAt], 45);
}

// A profile request is a record-type datagram of 24 bytes: the profile code, then its one data
// byte, 7.
TEST_F(UdpRecords, ProfileRequestLayout) {
    ASSERT_TRUE(ProfileRequest(channel, info, kProfileStore, 7));
    const Bytes sent = responder->Requests().back();
    ASSERT_EQ(sent.size(), 24u);
    EXPECT_EQ(sent[kPacketTypeAt], kPacketRecord);
    EXPECT_EQ(sent[kPayloadCodeAt], kProfileStore);
    EXPECT_EQ(sent[kPayloadDataAt], 7);
}

// GetRange copies bytes from the raw record kept by the last whole-record read. A 1-byte request
// is refused, and so is one that runs past the record's end, with the outside-the-record text.
TEST_F(UdpRecords, GetRangeTakesBytesOfTheRawRecord) {
    std::vector<uint8_t> setup(2013);
    ASSERT_TRUE(ReadWholeRecord(channel, info, defaultSetup, setup));
    uint8_t dst[24] = {};
    ASSERT_TRUE(GetRange(channel, info, dst, 1716, 24, 1));
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 11);
    EXPECT_EQ(dst[23], 11);
    EXPECT_FALSE(GetRange(channel, info, dst, 1716, 1, 1));
    EXPECT_FALSE(GetRange(channel, info, dst, 1951, 24, 0));  // Tail is 7 bytes, the record ends there
    EXPECT_EQ(channel.Error(), "Setup: Requested bytes lie outside the received record.");
}

// Neither read gets an answer, and each reports its own timeout text rather than the channel's.
// The record read sends kRepeatedAttempts requests before giving up.
TEST_F(UdpLink, RecordReadWithoutAnswer) {
    Serve([](const Bytes&) { return std::vector<Bytes>{}; });
    channel.timeoutMs = 20;
    std::vector<uint8_t> setup(2013);
    const std::vector<uint8_t> def = test::DefaultRecord(false);
    EXPECT_FALSE(ReadWholeRecord(channel, info, def, setup));
    EXPECT_EQ(channel.Error(), "Timeout during receive of setup data.");
    // A read changes nothing in the unit: a lossy LAN gets it asked six times.
    EXPECT_EQ(responder->Requests().size(), kRepeatedAttempts);
    std::vector<uint8_t> status(960);
    EXPECT_FALSE(ReadWholeStatus(channel, info, test::DefaultRecord(true), status));
    EXPECT_EQ(channel.Error(), "Timeout during receive of status data.");
}

}  // namespace
}  // namespace zbrv
