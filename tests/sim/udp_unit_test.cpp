// LAN units on loopback, driven with hand-built datagrams on an ephemeral port: info
// answers, protection, records, parameter and profile requests, control and text commands,
// command frames, restarts and fault knobs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "link/device_info.h"
#include "platform/clock.h"
#include "platform/udp_socket.h"
#include "sim/udp_server.h"
#include "sim_requests.h"

namespace zbrv::sim {
namespace {

using namespace testing;

// kAnswerWaitMs is real time to wait for an answer, and kSilenceMs is how long a silence must last
// to count as no answer. kRestartMs is the restart delay given to every unit; tests advance the
// fake clock by it.
constexpr uint32_t kAnswerWaitMs = 2000;
constexpr uint32_t kSilenceMs = 150;
constexpr uint32_t kRestartMs = 3000;

// The last MAC byte tells the units apart; the label names the preset for messages.
UnitSpec LanSpec(uint8_t last, const char* preset) {
    UnitSpec unitSpec;
    unitSpec.label = std::string("lan ") + preset;
    unitSpec.preset = preset;
    unitSpec.mac = {2, 0x5A, 0x42, 0, 2, last};
    unitSpec.restartDelayMs = kRestartMs;
    return unitSpec;
}

class LanUnits : public ::testing::Test {
protected:
    // Tests refer to units by position, so the order matters: 0 is moved with info fields, 1 is
    // locked and scrambled, 2 is old without profiles, and 3 is current. Port 0 lets the server
    // take an ephemeral port, and the client binds to 127.0.0.1.
    void SetUp() override {
        UnitSpec display = LanSpec(1, "moved");
        display.info = {{"MODE", "B"}, {"GROUP", "1,2"}, {"SYSNAME", "Foyer"}, {"TIMER1", "11"}};
        UnitSpec locked = LanSpec(2, "moved");
        locked.info = {{"MODE", "M"}, {"GROUP", "2"}, {"SYSNAME", "Gallery"}};
        locked.password = "zbrv";
        locked.scrambled = true;
        UnitSpec old = LanSpec(3, "old");
        old.profiles = false;
        old.firmware = 0x0128;
        UnitSpec current = LanSpec(4, "current");
        for (UnitSpec* unitSpec : {&display, &locked, &old, &current})
            server.AddUnit(std::make_shared<Unit>(*unitSpec));
        ASSERT_TRUE(server.Start({.port = 0})) << server.Error();
        ASSERT_TRUE(client.Open());
        ASSERT_TRUE(client.Bind(0x7F000001u, 0));
    }

    // The ASSERT here only ends this helper, not the calling test.
    void Send(size_t unit, const Bytes& datagram) {
        ASSERT_EQ(client.SendTo(server.AddressOf(unit), server.Port(), datagram.data(), datagram.size()),
                  static_cast<int>(datagram.size()));
    }
    // A negative result from Receive is treated as nothing received, and lastSender changes only
    // when bytes actually arrived, so it always names the source of the last real answer.
    Bytes Receive(uint32_t waitMs = kAnswerWaitMs) {
        Bytes buffer(4096);
        uint32_t from = 0;
        const int n = client.Receive(buffer.data(), buffer.size(), waitMs, &from);
        buffer.resize(std::max(n, 0));
        if (n > 0) lastSender = from;
        return buffer;
    }
    Bytes Ask(size_t unit, const Bytes& datagram) {
        Send(unit, datagram);
        return Receive();
    }
    Mac MacOf(size_t unit) { return server.UnitAt(unit)->Mac(); }
    std::shared_ptr<Unit> UnitAt(size_t unit) { return server.UnitAt(unit); }
    // This reads the unit's live record, so the address follows the unit's own layout.
    uint16_t SectionOf(size_t unit, size_t entry) {
        return SectionAddressIn(UnitAt(unit)->ConfigRecord(), RecordKind::Setup, entry);
    }

    UdpUnitServer server;
    platform::UdpSocket client;
    uint32_t lastSender = 0;
    const uint32_t lockedCode = PasswordCode("zbrv");
};

TEST_F(LanUnits, EachUnitAnswersFromItsOwnAddressOnTheSharedPort) {
    EXPECT_NE(server.Port(), 0);
    EXPECT_EQ(server.HostText(0), "127.0.0.2:" + std::to_string(server.Port()));
    for (size_t k = 0; k < server.UnitCount(); ++k) {
        const Bytes answer = Ask(k, Header(kPacketInfo));
        ASSERT_GE(answer.size(), kDatagramHeaderSize) << k;
        EXPECT_EQ(lastSender, 0x7F000002u + k);
    }
}

// The answer mirrors the request header: its own MAC and mode byte 2 as sender, addressed, with
// the PC's MAC as target, and the request's 32-bit code echoed back.
TEST_F(LanUnits, InfoPacketCarriesTheHeaderAndTheText) {
    const Bytes answer = Ask(0, Header(kPacketInfo, nullptr, 0x01020304));
    ASSERT_GT(answer.size(), kDatagramHeaderSize);
    EXPECT_EQ(Get16(answer, kHeaderLengthAt), 22);
    const Mac mac = MacOf(0);
    EXPECT_EQ(Bytes(answer.begin() + kSenderMacAt, answer.begin() + kSenderModeAt), Bytes(mac.begin(), mac.end()));
    EXPECT_EQ(answer[kSenderModeAt], 2) << "mode byte";
    EXPECT_EQ(answer[kAddressingAt], 0);
    EXPECT_EQ(Bytes(answer.begin() + kTargetMacAt, answer.begin() + kPacketTypeAt),
              Bytes(kPcMac.begin(), kPcMac.end()));
    EXPECT_EQ(answer[kPacketTypeAt], kPacketInfo);
    EXPECT_EQ(Get32(answer, kPasswordCodeAt), 0x01020304u) << "the carried code comes back";
    EXPECT_EQ(TextFrom(answer, kPayloadCodeAt),
              "PRODUCT:64;MODE:B;GROUP:1,2;FIRMWARE:3.17;SYSNAME:Foyer;IP:127.0.0.2;TIMER1:11");
    // The host probe's recovery target is answered too.
    Bytes probe = Header(kPacketInfo);
    probe[kTargetMacAt] = 0x01;
    EXPECT_GT(Ask(0, probe).size(), kDatagramHeaderSize);
    // Unit 2 has no info fields, so only the product, its firmware and its IP appear; its firmware
    // 0x0128 reads as major 1 and minor 0x28, which is 40.
    EXPECT_EQ(TextFrom(Ask(2, Header(kPacketInfo)), kPayloadCodeAt), "PRODUCT:64;FIRMWARE:1.40;IP:127.0.0.4");
}

// A request without the right code gets type 8 with "E;" and scrambled text cut to product and
// mode. With the code, the full scrambled text follows a two-byte prefix. A record read without
// the code gets the bare header, while one with the code gets the whole record.
TEST_F(LanUnits, ProtectedUnitAnswersStrangersWithType8AndLittleElse) {
    const Bytes stranger = Ask(1, Header(kPacketInfo));
    ASSERT_GT(stranger.size(), kPayloadDataAt + 1);
    EXPECT_EQ(stranger[kPacketTypeAt], kPacketProtected);
    const std::string scrambled = TextFrom(stranger, kPayloadCodeAt);
    ASSERT_EQ(scrambled.substr(0, 2), "E;");
    EXPECT_EQ(Unscramble(scrambled.substr(2)), "PRODUCT:64;MODE:M");

    const Bytes friendAnswer = Ask(1, Header(kPacketInfo, nullptr, lockedCode));
    EXPECT_EQ(friendAnswer[kPacketTypeAt], kPacketInfo);
    EXPECT_EQ(Unscramble(TextFrom(friendAnswer, kPayloadCodeAt + 2)),
              "PRODUCT:64;MODE:M;GROUP:2;FIRMWARE:3.17;SYSNAME:Gallery;IP:127.0.0.3");

    const Mac mac = MacOf(1);
    const Bytes refused = Ask(1, Datagram(kPacketRecord, {0, 0}, &mac));
    EXPECT_EQ(refused.size(), kDatagramHeaderSize);
    EXPECT_EQ(refused[kPacketTypeAt], kPacketProtected);
    EXPECT_GT(Ask(1, Datagram(kPacketRecord, {0, 0}, &mac, lockedCode)).size(), 1000u);
}

// The datagram goes to unit 0's address but names unit 1's MAC, so unit 0 neither answers nor logs
// it.
TEST_F(LanUnits, DatagramsAddressedToAnotherMacAreNotForThisUnit) {
    const Mac other = MacOf(1);
    Send(0, Datagram(kPacketRecord, {0, 0}, &other));
    EXPECT_TRUE(Receive(kSilenceMs).empty());
    EXPECT_TRUE(UnitAt(0)->Requests().empty());
}

// The record comes in an info-type answer whose payload code is kKindRecord, followed by the
// record bytes exactly as the unit holds them.
TEST_F(LanUnits, RecordReadCarriesTheUnitsOwnLayout) {
    const Bytes answer = Ask(0, Datagram(kPacketRecord, {0, 0}));
    ASSERT_GT(answer.size(), kPayloadDataAt);
    EXPECT_EQ(answer[kPacketTypeAt], kPacketInfo);
    EXPECT_EQ(answer[kPayloadCodeAt], kKindRecord) << "a record follows";
    const Bytes record(answer.begin() + kPayloadDataAt, answer.end());
    EXPECT_EQ(Get16(record, 4), record.size()) << "m_Size1 is the datagram length minus 23";
    EXPECT_LE(record.size(), kMaxRecordInOneAnswer);
    EXPECT_EQ(record, UnitAt(0)->ConfigRecord());
    const uint16_t ethernet = SectionOf(0, 14);
    // Bytes 5..8 of the Ethernet section hold the unit's loopback address.
    EXPECT_EQ(Get32(record, ethernet + 5), 0x7F000002u) << "the unit's own address in m_Ethernet";
    EXPECT_EQ(Get32(record, ethernet + 9), 0xFF000000u);
    const uint16_t head = Get16(record, 7);
    EXPECT_NE(head, 53) << "moved layout";
    // The magic word sits one byte into the head section, wherever the layout puts it.
    EXPECT_EQ(Get32(record, head + 1), 0x484F4C4Au);

    const Bytes big = Ask(3, Datagram(kPacketRecord, {0, 0}));
    EXPECT_EQ(big.size(), kPayloadDataAt + 2013u) << "the current layout does not fit a 1500-byte receive";

    // A status record keeps its own 16-bit size at offset 0.
    const Bytes status = Ask(0, Datagram(kPacketStatus, {0}));
    ASSERT_GT(status.size(), kPayloadDataAt);
    EXPECT_EQ(status[kPayloadCodeAt], kKindRecord);
    EXPECT_EQ(Get16(status, kPayloadDataAt), status.size() - kPayloadDataAt);
    EXPECT_EQ(Bytes(status.begin() + kPayloadDataAt, status.end()), UnitAt(0)->StatusRecord());
}

// The request is sub-command 2, a little-endian address, a length of 6 and "Lobby" with its
// terminating zero; the acknowledge payload is one code byte.
TEST_F(LanUnits, ParameterWriteIsAcknowledgedAndLandsAtTheUnitsAddress) {
    const uint16_t name = static_cast<uint16_t>(SectionOf(0, 2) + 1);
    const Bytes ack = Ask(0, Datagram(kPacketRecord, {2, Lo(name), Hi(name), 6, 'L', 'o', 'b', 'b', 'y', 0}));
    ASSERT_EQ(ack.size(), kPayloadDataAt + 1);
    EXPECT_EQ(ack[kPacketTypeAt], kPacketAcknowledge);
    EXPECT_EQ(ack[kPayloadCodeAt], kAcknowledged);
    EXPECT_NE(UnitAt(0)->InfoText().find("SYSNAME:Lobby"), std::string::npos);

    // Two items in one request; the second is refused, so neither is written.
    const std::vector<uint8_t> before = UnitAt(0)->ConfigRecord();
    // Items follow one another, {address, length, bytes}; the second item targets address 10, and
    // because one item is refused, the record stays unchanged.
    const Bytes nack = Ask(0, Datagram(kPacketRecord, {2, Lo(name), Hi(name), 1, 'X', 10, 0, 1, 0}));
    EXPECT_EQ(nack[kPayloadCodeAt], kRefused);
    EXPECT_EQ(UnitAt(0)->ConfigRecord(), before);
    EXPECT_EQ(Ask(0, Datagram(kPacketRecord, {2, Lo(name), Hi(name)}))[kPayloadCodeAt], kRefused)
        << "shorter than one item";
    EXPECT_EQ(Ask(0, Datagram(kPacketRecord, {2, Lo(name), Hi(name), 5, 'X'}))[kPayloadCodeAt], kRefused)
        << "item runs past the end";

    // errorStatus makes the unit refuse the write and carry 9 as the one data byte.
    UnitAt(0)->SetFaults({.errorStatus = 9});
    const Bytes refused = Ask(0, Datagram(kPacketRecord, {2, Lo(name), Hi(name), 1, 'Y'}));
    ASSERT_EQ(refused.size(), kPayloadDataAt + 1);
    EXPECT_EQ(refused[kPayloadCodeAt], kRefused);
    EXPECT_EQ(refused[kPayloadDataAt], 9);
}

// Sub-command 5 stores a profile and 4 loads one. A read with selector s returns profile s - 1, so
// 3 reads profile 2 and 6 reads profile 5. 'F' is the first letter of the name the record held
// before 'Z' was written.
TEST_F(LanUnits, ProfilesAreStoredLoadedAndReadBySelector) {
    const uint16_t name = static_cast<uint16_t>(SectionOf(0, 2) + 1);
    EXPECT_EQ(Ask(0, Datagram(kPacketRecord, {5, 2}))[kPayloadCodeAt], kAcknowledged) << "store profile 2";
    EXPECT_EQ(Ask(0, Datagram(kPacketRecord, {2, Lo(name), Hi(name), 2, 'Z', 0}))[kPayloadCodeAt], kAcknowledged);
    const Bytes stored = Ask(0, Datagram(kPacketRecord, {0, 3}));
    ASSERT_EQ(stored[kPayloadCodeAt], kKindRecord);
    EXPECT_EQ(stored[kPayloadDataAt + name], 'F') << "profile 2 still holds the old name";
    EXPECT_EQ(Ask(0, Datagram(kPacketRecord, {0, 6})).size(), kPayloadDataAt) << "profile 5 was never stored";
    EXPECT_EQ(Ask(0, Datagram(kPacketRecord, {4, 2}))[kPayloadCodeAt], kAcknowledged) << "load profile 2";
    EXPECT_EQ(UnitAt(0)->ConfigRecord()[name], 'F');
    EXPECT_EQ(Ask(0, Datagram(kPacketRecord, {4, 9}))[kPayloadCodeAt], kRefused);
    EXPECT_EQ(Ask(2, Datagram(kPacketRecord, {0, 1})).size(), kPayloadDataAt) << "old firmware stores no profiles";
    EXPECT_EQ(Ask(2, Datagram(kPacketRecord, {5, 1}))[kPayloadCodeAt], kRefused);
}

// The version answer is code 3 plus a 32-bit value; code 0 with argument 1 turns identification
// on.
TEST_F(LanUnits, ControlRequestsAnswerWithCodeAndResult) {
    const Mac mac = MacOf(0);
    const Bytes version = Ask(0, Datagram(kPacketControl, {3}, &mac));
    ASSERT_EQ(version.size(), kPayloadDataAt + 4);
    EXPECT_EQ(version[kPacketTypeAt], kPacketInfo);
    EXPECT_EQ(version[kPayloadCodeAt], 3);
    EXPECT_EQ(Get32(version, kPayloadDataAt), 0x8C4Eu);
    EXPECT_EQ(Ask(0, Datagram(kPacketControl, {0, 1}, &mac)).size(), kPayloadDataAt + 4);
    EXPECT_TRUE(UnitAt(0)->State().identifying);
    EXPECT_EQ(Ask(0, Datagram(kPacketControl, {10}, &mac))[kPayloadCodeAt], 10);
    EXPECT_TRUE(UnitAt(0)->State().readWrite);
    EXPECT_EQ(Ask(0, Datagram(kPacketControl, {7, 1}, &mac))[kPayloadCodeAt], 7);
    EXPECT_TRUE(UnitAt(0)->State().updateIndication);
    // Code 5 is unknown and code 2 lacks its argument, and in both cases the unit stays silent.
    Send(0, Datagram(kPacketControl, {5}, &mac));
    EXPECT_TRUE(Receive(kSilenceMs).empty()) << "unknown control code";
    Send(0, Datagram(kPacketControl, {2}, &mac));
    EXPECT_TRUE(Receive(kSilenceMs).empty()) << "test routine without its argument";
}

// The fake clock holds still while kSilenceMs passes in real time, so the unit stays gone until
// the clock is advanced.
TEST_F(LanUnits, RebootAndBootLoaderStartVanishForTheRestartDelay) {
    platform::FakeClock clock;
    platform::ScopedClock useClock(clock);
    const Mac mac = MacOf(0);
    // Control 6 restarts the unit into its boot loader, where the mode byte is 7 and there is no
    // record.
    EXPECT_EQ(Ask(0, Datagram(kPacketControl, {6}, &mac))[kPayloadCodeAt], 6);
    Send(0, Header(kPacketInfo));
    EXPECT_TRUE(Receive(kSilenceMs).empty()) << "gone while restarting";
    clock.Advance(kRestartMs);
    const Bytes info = Ask(0, Header(kPacketInfo));
    ASSERT_GT(info.size(), kDatagramHeaderSize);
    EXPECT_EQ(info[kSenderModeAt], 7) << "mode byte of a running boot loader";
    EXPECT_EQ(Ask(0, Datagram(kPacketRecord, {0, 0})).size(), kPayloadDataAt) << "no record in the boot loader";
    EXPECT_EQ(Ask(0, Datagram(kPacketStatus, {0}))[kPayloadCodeAt], 0);
    const Bytes version = Ask(0, CommandDatagram(mac, Frame('E', 10)));
    EXPECT_EQ(Get16(version, kPayloadDataAt + 4), 0x8311);

    // Control 1 restarts the unit back into the application with mode 2, making two restarts in
    // all.
    EXPECT_EQ(Ask(0, Datagram(kPacketControl, {1}, &mac))[kPayloadCodeAt], 1);
    clock.Advance(kRestartMs);
    EXPECT_EQ(Ask(0, Header(kPacketInfo))[kSenderModeAt], 2);
    EXPECT_EQ(UnitAt(0)->State().restarts, 2u);
}

TEST_F(LanUnits, CommandFramesTravelInType10Datagrams) {
    const Mac mac = MacOf(0);
    // The answer frame starts with its length, then the lowercased letter and the sub-command.
    const Bytes answer = Ask(0, CommandDatagram(mac, Frame('E', 10)));
    ASSERT_EQ(answer.size(), kPayloadDataAt + 6u);
    EXPECT_EQ(answer[kPacketTypeAt], kPacketInfo);
    EXPECT_EQ(answer[kPayloadCodeAt], 0);
    EXPECT_EQ(Bytes(answer.begin() + kPayloadDataAt, answer.end()), (Bytes{6, 'e', 10, 0, 0x11, 0x03}));
    // The arguments give the address as four little-endian bytes followed by a count of 128; the
    // answer carries 4 bytes before the data.
    const Bytes flash = Ask(0, CommandDatagram(mac, Frame('E', 36, {0, 0x30, 0x10, 0, 128})));
    EXPECT_EQ(flash.size(), kPayloadDataAt + 4u + 128u) << "a LAN frame holds 128 flash bytes";
    // The USB-only families and commands are unknown on the LAN.
    for (const Bytes& frame : {Frame('F', 3, {53, 0}), Frame('G', 20, {1}), Frame('E', 22), Frame('E', 23)}) {
        // Each of these is answered with a five-byte frame whose second byte is 'u'.
        const Bytes u = Ask(0, CommandDatagram(mac, frame));
        ASSERT_EQ(u.size(), kPayloadDataAt + 5);
        EXPECT_EQ(u[kPayloadDataAt + 1], 'u');
    }
    EXPECT_EQ(UnitAt(0)->State().restarts, 0u);
}

// Text commands get no answer, but Group:7 changes the state, the info text and byte 41 of the
// Ethernet section.
TEST_F(LanUnits, TextCommandsSetGroupAndPasswordWithoutAnswer) {
    const Mac mac = MacOf(0);
    const std::string group = "Group:7";
    Send(0, Datagram(kPacketText, Bytes(group.begin(), group.end()), &mac));
    EXPECT_TRUE(Receive(kSilenceMs).empty());
    EXPECT_EQ(UnitAt(0)->State().group, "7");
    EXPECT_NE(UnitAt(0)->InfoText().find("GROUP:7"), std::string::npos);
    EXPECT_EQ(UnitAt(0)->ConfigRecord()[SectionOf(0, 14) + 41], 7) << "m_Ethernet.ksboe.group";

    // The new code is written as uppercase hex, and the unit keeps it in the System section at
    // offset 20; after that, info requests without the code get type 8.
    const uint32_t code = PasswordCode("secret");
    char hex[32];
    std::snprintf(hex, sizeof hex, "Password:%X", code);
    Send(0, Datagram(kPacketText, Bytes(hex, hex + std::strlen(hex)), &mac));
    EXPECT_TRUE(Receive(kSilenceMs).empty());
    EXPECT_EQ(UnitAt(0)->State().passwordCode, code);
    EXPECT_EQ(Get32(UnitAt(0)->ConfigRecord(), SectionOf(0, 2) + 20), code) << "m_System.password";
    EXPECT_EQ(Ask(0, Header(kPacketInfo))[kPacketTypeAt], kPacketProtected);
    // This fixed text, sent with the current code, clears the password: the state goes to 0 and
    // the record takes kEmptyPasswordCode.
    const std::string clear = "Password:5C3E91A7";
    Send(0, Datagram(kPacketText, Bytes(clear.begin(), clear.end()), &mac, code));
    EXPECT_TRUE(Receive(kSilenceMs).empty());
    EXPECT_EQ(UnitAt(0)->State().passwordCode, 0u);
    EXPECT_EQ(Get32(UnitAt(0)->ConfigRecord(), SectionOf(0, 2) + 20), kEmptyPasswordCode);
}

// The scrambled text is ignored without the unit's code and takes effect with it.
TEST_F(LanUnits, ScrambledUnitTakesScrambledTextsAndIgnoresWrongCodes) {
    const Mac mac = MacOf(1);
    const std::string plain = "Group:9";
    const std::string scrambled = "E;" + Scramble(plain);
    Send(1, Datagram(kPacketText, Bytes(scrambled.begin(), scrambled.end()), &mac));
    EXPECT_TRUE(Receive(kSilenceMs).empty());
    EXPECT_EQ(UnitAt(1)->State().group, "2") << "the wrong password code";
    Send(1, Datagram(kPacketText, Bytes(scrambled.begin(), scrambled.end()), &mac, lockedCode));
    EXPECT_TRUE(Receive(kSilenceMs).empty());
    EXPECT_EQ(UnitAt(1)->State().group, "9");
}

// lengthChange is in bytes relative to the fault-free info answer, and packetType is the type the
// faulty answer carries.
struct LanFaultCase {
    const char* name;
    Faults faults;
    int lengthChange;    // compared with the plain answer
    uint8_t packetType;  // of the answer
};

class LanFaults : public LanUnits, public ::testing::WithParamInterface<LanFaultCase> {};

TEST_P(LanFaults, ChangeTheInfoAnswer) {
    // The plain size is measured before the faults are set, on the same unit.
    const size_t plain = Ask(0, Header(kPacketInfo)).size();
    UnitAt(0)->SetFaults(GetParam().faults);
    const Bytes answer = Ask(0, Header(kPacketInfo));
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(static_cast<int>(answer.size()) - static_cast<int>(plain), GetParam().lengthChange);
    EXPECT_EQ(answer[kPacketTypeAt], GetParam().packetType);
}

// The short answer loses one byte and the long one gains one; the wrong type changes only the type
// byte, to 0x7E.
INSTANTIATE_TEST_SUITE_P(Knobs, LanFaults,
                         ::testing::Values(LanFaultCase{"shortAnswer", {.shortAnswer = true}, -1, kPacketInfo},
                                           LanFaultCase{"longAnswer", {.longAnswer = true}, +1, kPacketInfo},
                                           LanFaultCase{"wrongAnswerType", {.wrongAnswerType = true}, 0, 0x7E}),
                         [](const ::testing::TestParamInfo<LanFaultCase>& param) {
                             return std::string(param.param.name);
                         });

// dropNext = 1 drops only the next answer, so the following Ask gets through. A 600 ms delay is
// longer than kSilenceMs but within kAnswerWaitMs, so the second receive gets the answer.
TEST_F(LanUnits, DroppedAndDelayedAnswersOnTheLan) {
    UnitAt(0)->SetFaults({.dropNext = 1});
    Send(0, Header(kPacketInfo));
    EXPECT_TRUE(Receive(kSilenceMs).empty());
    EXPECT_FALSE(Ask(0, Header(kPacketInfo)).empty());

    UnitAt(0)->SetFaults({.delayMs = 600});
    Send(0, Header(kPacketInfo));
    EXPECT_TRUE(Receive(kSilenceMs).empty()) << "not before its delay";
    EXPECT_FALSE(Receive().empty());

    // Three requests are logged: the dropped one, the Ask and the delayed one; the first keeps its
    // exact bytes and the transport it came in on.
    const auto log = UnitAt(0)->Requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].dropped);
    EXPECT_EQ(log[0].transport, Transport::Udp);
    EXPECT_EQ(log[0].packetType, kPacketInfo);
    EXPECT_EQ(log[0].bytes, Header(kPacketInfo));
}

TEST(LanServer, RefusesAddressesOutsideLoopbackAndBroadcastOutsideANamespace) {
    UdpUnitServer server;
    server.AddUnit(std::make_shared<Unit>(LanSpec(1, "moved")));
    EXPECT_FALSE(server.Start({.port = 0, .firstAddress = 0x0A000002u}));
    EXPECT_EQ(server.Error(), "Unit addresses must lie in 127.0.0.0/8");
    bool onlyLoopback = true;
    for (const platform::NetworkAdapter& adapter : platform::ListAdapters())
        onlyLoopback = onlyLoopback && adapter.loopback;
    // The broadcast check depends on seeing a non-loopback adapter, so it cannot be tested without
    // one.
    if (onlyLoopback) GTEST_SKIP() << "this process sees only loopback";
    EXPECT_FALSE(server.Start({.port = 0, .broadcast = true}));
    EXPECT_EQ(server.Error(),
              "Broadcast answering needs a private network namespace (an adapter other than loopback is up)");
}

}  // namespace
}  // namespace zbrv::sim
