// A channel that keeps its sockets between exchanges: answers that come late or twice never
// pass for the answer to a later request, the adapter list follows the host's changes, and
// a unit's whole conversation needs only a few sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include "link/record_transfer.h"
#include "link/udp_channel.h"
#include "link/unit_link.h"
#include "link_fakes.h"
#include "platform/adapter_watch.h"
#include "platform/ui_hooks.h"
#include "record_fixtures.h"

namespace zbrv {
namespace {

using test::AnswerDatagram;
using test::Bytes;
using Steady = std::chrono::steady_clock;

constexpr std::array<uint8_t, 6> kMac{0x00, 0x20, 0x4A, 0x05, 0x06, 0x07};

// A unit on loopback whose answers leave when the test says: each request is answered by a
// list of (delay in ms, datagram).
class TimedResponder {
public:
    using Answers = std::vector<std::pair<uint32_t, Bytes>>;
    using Handler = std::function<Answers(size_t requestNumber, const Bytes& request)>;

    explicit TimedResponder(Handler handler) : handler_(std::move(handler)) {
        if (socket_.Open() && socket_.Bind(0x7F000001, 0)) port_ = socket_.LocalPort();
        thread_ = std::thread([this] { Run(); });
    }
    ~TimedResponder() {
        stop_ = true;
        thread_.join();
    }
    std::string HostText() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    struct Planned {
        Steady::time_point at;
        uint32_t to;
        uint16_t port;
        Bytes datagram;
    };

    void Run() {
        Bytes buffer(2048);
        size_t count = 0;
        while (!stop_) {
            uint32_t from = 0;
            uint16_t fromPort = 0;
            const int got = socket_.Receive(buffer.data(), buffer.size(), 2, &from, &fromPort);
            if (got > 0)
                for (auto& [delay, datagram] : handler_(count++, Bytes(buffer.begin(), buffer.begin() + got)))
                    planned_.push_back({Steady::now() + std::chrono::milliseconds(delay), from, fromPort, datagram});
            for (auto it = planned_.begin(); it != planned_.end();) {
                if (it->at > Steady::now()) {
                    ++it;
                    continue;
                }
                (void)socket_.SendTo(it->to, it->port, it->datagram.data(), it->datagram.size());
                it = planned_.erase(it);
            }
        }
    }

    Handler handler_;
    platform::UdpSocket socket_;
    uint16_t port_ = 0;
    std::deque<Planned> planned_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The control answer to a version query: the echoed code and a u32 result.
Bytes VersionAnswer(uint32_t result) {
    return AnswerDatagram(kMac, kPacketInfo,
                          {kControlVersion, static_cast<uint8_t>(result), static_cast<uint8_t>(result >> 8),
                           static_cast<uint8_t>(result >> 16), static_cast<uint8_t>(result >> 24)});
}

class KeptSockets : public ::testing::Test {
protected:
    void Serve(TimedResponder::Handler handler) {
        responder = std::make_unique<TimedResponder>(std::move(handler));
        info.hostText = responder->HostText();
        std::copy(kMac.begin(), kMac.end(), info.header.begin() + kSenderMacAt);
    }
    // One version query with one attempt; the result, or 0 when none came.
    uint32_t QueryVersion() {
        Bytes request = DatagramTo(&info, kPacketControl);
        request.push_back(kControlVersion);
        uint8_t answer[kControlAnswerLength] = {};
        if (channel.Exchange(info, request.data(), request.size(), kExpectControlAnswer, answer, sizeof answer, 1) !=
            static_cast<int>(kControlAnswerLength))
            return 0;
        return static_cast<uint32_t>(answer[1] | (answer[2] << 8) | (answer[3] << 16)) |
               (static_cast<uint32_t>(answer[4]) << 24);
    }

    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi{ui};
    std::unique_ptr<TimedResponder> responder;
    DeviceInfo info;
    UdpChannel channel;
};

// The same request twice: the first answer comes after the first wait has given up, while
// the second request waits for its own. The two answers differ only in what they report.
TEST_F(KeptSockets, LateAnswerIsNotTakenForTheNextRequest) {
    Serve([](size_t n, const Bytes&) {
        return TimedResponder::Answers{{n == 0 ? 150 : 250, VersionAnswer(n == 0 ? 0x11111111 : 0x22222222)}};
    });
    channel.timeoutMs = 60;
    EXPECT_EQ(QueryVersion(), 0u);
    EXPECT_EQ(channel.Error(), "Timeout while waiting for acknowledge");
    channel.timeoutMs = 600;
    EXPECT_EQ(QueryVersion(), 0x22222222u);
}

// Every answer comes twice, the copy 30 ms after the original, while the next request
// already waits for an answer that takes 60 ms.
TEST_F(KeptSockets, DuplicatedAnswersDoNotShiftTheExchanges) {
    Serve([](size_t n, const Bytes&) {
        const Bytes answer = VersionAnswer(0x1000 + static_cast<uint32_t>(n));
        return TimedResponder::Answers{{60, answer}, {90, answer}};
    });
    channel.timeoutMs = 400;
    for (uint32_t n = 0; n < 6; ++n) EXPECT_EQ(QueryVersion(), 0x1000 + n) << "exchange " << n;

    // An answer that echoes another request's code is not this request's answer.
    Serve([](size_t, const Bytes&) {
        return TimedResponder::Answers{{0, AnswerDatagram(kMac, kPacketInfo, {kControlReboot})},
                                       {20, VersionAnswer(0x77)}};
    });
    EXPECT_EQ(QueryVersion(), 0x77u);
}

TEST(AnswerEchoes, CodesAndCommandLetters) {
    auto request = [](uint8_t type, Bytes body) {
        const DatagramHeader header = BuildHeader(type, {}, 0, kAnyUnit);
        Bytes datagram(header.begin(), header.end());
        datagram.insert(datagram.end(), body.begin(), body.end());
        return datagram;
    };
    auto answer = [](Bytes body) { return AnswerDatagram(kMac, kPacketInfo, body); };
    struct Case {
        const char* name;
        Bytes request;
        Bytes answer;
        bool echoes;
    };
    const Case cases[] = {
        {"control code", request(kPacketControl, {3}), answer({3, 1, 0, 0, 0}), true},
        {"other control code", request(kPacketControl, {3}), answer({1}), false},
        {"command letter and sub", request(kPacketCommand, {0, 2, 'E', 10}), answer({0, 5, 'e', 10, 0}), true},
        {"sub with flag bits", request(kPacketCommand, {0, 2, 'E', 10}), answer({0, 5, 'e', 0x40 | 10, 0}), true},
        {"other sub", request(kPacketCommand, {0, 2, 'E', 10}), answer({0, 5, 'e', 9, 0}), false},
        {"other letter", request(kPacketCommand, {0, 2, 'G', 10}), answer({0, 5, 'e', 10, 0}), false},
        {"unknown command", request(kPacketCommand, {0, 2, 'E', 99}), answer({0, 4, 'u', 2, 'E', 99}), true},
        {"record read", request(kPacketRecord, {0, 0}), answer({1, 9, 9}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswerEchoes(c.request.data(), c.request.size(), c.answer.data(), c.answer.size()), c.echoes)
            << c.name;
}

platform::NetworkAdapter Adapter(uint32_t address, uint8_t macLast) {
    platform::NetworkAdapter adapter;
    adapter.name = "test" + std::to_string(macLast);
    adapter.address = address;
    adapter.mask = 0xFF000000;
    adapter.mac = {0x02, 0, 0, 0, 0, macLast};
    return adapter;
}

// The sender MAC of every datagram is the first adapter's; a change of the adapters between
// two exchanges shows in the next one, and the adapter sockets follow the list.
TEST(AdapterChanges, ArePickedUpBetweenExchanges) {
    platform::ScopedAdapterList adapters({Adapter(0x7F000001, 0x11)});
    EXPECT_EQ(SenderMacOf(DatagramTo(nullptr, kPacketInfo).data()), (MacAddress{0x02, 0, 0, 0, 0, 0x11}));
    UdpChannel channel;
    ASSERT_TRUE(channel.OpenSockets()) << channel.Error();
    EXPECT_EQ(channel.MultiSockets().size(), 1u);

    // An adapter appears in front of the first.
    adapters.Set({Adapter(0x7F000002, 0x22), Adapter(0x7F000001, 0x11)});
    EXPECT_EQ(SenderMacOf(DatagramTo(nullptr, kPacketInfo).data()), (MacAddress{0x02, 0, 0, 0, 0, 0x22}));
    ASSERT_TRUE(channel.OpenSockets()) << channel.Error();
    EXPECT_EQ(channel.MultiSockets().size(), 2u);

    // And goes again.
    adapters.Set({Adapter(0x7F000001, 0x11)});
    EXPECT_EQ(SenderMacOf(DatagramTo(nullptr, kPacketInfo).data()), (MacAddress{0x02, 0, 0, 0, 0, 0x11}));
    ASSERT_TRUE(channel.OpenSockets()) << channel.Error();
    EXPECT_EQ(channel.MultiSockets().size(), 1u);

    // While nothing changes the adapter sockets stay as they are.
    const uint64_t before = platform::SocketsOpened();
    ASSERT_TRUE(channel.OpenSockets());
    EXPECT_LE(platform::SocketsOpened() - before, 1u);
}

// What a session with a LAN unit does: connect (record and status), identify on the command
// port, read ranges, write fields, and a version query, twenty-odd exchanges in all.
TEST(SocketCount, OfAUnitSessionStaysSmall) {
    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi(ui);
    const std::vector<uint8_t> record = test::UnitRecord(47, {{7, 30}, {11, 24}, {9, 7}});
    test::UdpResponder responder([&](const Bytes& request) -> std::vector<Bytes> {
        const uint8_t type = request[kPacketTypeAt];
        if (type == kPacketRecord && request[kPayloadCodeAt] == kRecordRead) {
            Bytes answer = test::RecordAnswer(record);
            std::copy(kMac.begin(), kMac.end(), answer.begin() + kSenderMacAt);
            return {answer};
        }
        if (type == kPacketRecord) return {AnswerDatagram(kMac, kPacketAcknowledge, {kAcknowledged})};
        if (type == kPacketStatus) {
            Bytes answer = test::RecordAnswer(test::UnitRecord(48, {{4, 12}, {8, 8}}, true));
            std::copy(kMac.begin(), kMac.end(), answer.begin() + kSenderMacAt);
            return {answer};
        }
        if (type == kPacketControl) return {VersionAnswer(0x0102)};
        if (type == kPacketCommand) return {test::CommandAnswer(kMac, 'e', 10, {0, 0x11, 0x03})};
        return {};
    });
    DeviceInfo info;
    info.hostText = responder.HostText();
    std::copy(kMac.begin(), kMac.end(), info.header.begin() + kSenderMacAt);
    (void)platform::CurrentAdapters();  // the adapter watch is the process's, opened once

    const uint64_t before = platform::SocketsOpened();
    std::unique_ptr<UnitLink> link = MakeEthernetLink(info);
    std::vector<uint8_t> setup(2013);
    std::vector<uint8_t> status(960);
    ASSERT_TRUE(link->ReadWholeRecord(test::DefaultRecord(false), setup)) << link->Error();
    ASSERT_TRUE(link->ReadWholeStatus(test::DefaultRecord(true), status)) << link->Error();
    ASSERT_TRUE(link->Identify()) << link->Error();
    for (int i = 0; i < 8; ++i) {
        uint8_t bytes[4] = {};
        ASSERT_TRUE(link->GetRange(bytes, 1716, 4, 0)) << link->Error();
        ASSERT_TRUE(link->SetRange(setup.data(), 1716, 20, 19)) << link->Error();
    }
    uint32_t version = 0;
    ASSERT_TRUE(link->GetBootRomVersion(version)) << link->Error();
    EXPECT_EQ(version, 0x0102u);
    EXPECT_LE(platform::SocketsOpened() - before, 2u);
    EXPECT_GE(responder.Requests().size(), 20u);
}

}  // namespace
}  // namespace zbrv
