// The broadcast path of the Ethernet link, inside a private network namespace (only
// loopback up): units in another subnet are reached by broadcast through the adapter
// sockets, answers are taken by sender MAC, and the fixed port 8051 is ours alone.
#include <gtest/gtest.h>

#include "link/record_transfer.h"
#include "link/udp_channel.h"
#include "link_fakes.h"
#include "platform/ui_hooks.h"

namespace zbrv {
namespace {

using test::AnswerDatagram;
using test::Bytes;

constexpr std::array<uint8_t, 6> kMac{0x00, 0x20, 0x4A, 0x01, 0x02, 0x03};
constexpr std::array<uint8_t, 6> kOtherMac{0x00, 0x20, 0x4A, 0x09, 0x09, 0x09};

class BroadcastLink : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::BroadcastAllowed()) GTEST_SKIP() << "not inside a private network namespace";
        // The unit looks like one in another subnet that broadcasts reach.
        info.ipText = "10.9.8.7";
        std::copy(kMac.begin(), kMac.end(), info.header.begin() + kSenderMacAt);
        channel.timeoutMs = 200;
    }

    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi{ui};
    DeviceInfo info;
    UdpChannel channel;
};

TEST_F(BroadcastLink, AnswerIsTakenByTheUnitsMac) {
    test::UdpResponder unit(
        [](const Bytes&) {
            return std::vector<Bytes>{AnswerDatagram(kOtherMac, 0, {3, 1}), AnswerDatagram(kMac, 0, {3, 2})};
        },
        0, kUnitPort);
    ASSERT_FALSE(SameSubnet(info.ipText));
    Bytes request = DatagramTo(&info, kPacketRecord);
    request.push_back(0);
    uint8_t reply[2] = {};
    ASSERT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 1), 2);
    EXPECT_EQ(reply[1], 2);
    ASSERT_EQ(unit.Requests().size(), 1u);
    EXPECT_EQ(unit.Requests()[0][kAddressingAt], 0);  // reachable by broadcast: still addressed to its MAC
}

TEST_F(BroadcastLink, SilenceOnTheAdapterSocketsIsReceiveError10060) {
    test::UdpResponder unit([](const Bytes&) { return std::vector<Bytes>{}; }, 0, kUnitPort);
    Bytes request(23, 0);
    uint8_t reply[2];
    EXPECT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 2), -1);
    EXPECT_EQ(channel.Error(), "*receive error no. 10060 ");
    EXPECT_EQ(unit.Requests().size(), 2u);
}

TEST_F(BroadcastLink, HostWithoutPortGoesTo8051) {
    test::UdpResponder unit([](const Bytes&) { return std::vector<Bytes>{AnswerDatagram(kMac, 0, {3})}; }, 0,
                            kUnitPort);
    info.hostText = "127.0.0.1";
    Bytes request(23, 0);
    uint8_t reply[1];
    EXPECT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 1), 1);
    EXPECT_EQ(unit.Requests().size(), 1u);
}

TEST_F(BroadcastLink, RoutedUnitIsSentByUnicast) {
    info.reachByBroadcast = false;
    Bytes request(23, 0);
    uint8_t reply[1];
    // No route to 10.9.8.7 in the namespace: the unicast send itself fails.
    EXPECT_EQ(channel.Exchange(info, request.data(), request.size(), 3, reply, sizeof reply, 3), 0);
    EXPECT_EQ(channel.Error(), "Send failed with socket error 10051 (Network is unreachable)");
}

TEST_F(BroadcastLink, DiscoveryStyleBroadcastReachesEveryListener) {
    test::UdpResponder unit([](const Bytes&) { return std::vector<Bytes>{AnswerDatagram(kMac, 0, {'x'})}; }, 0,
                            kUnitPort);
    ASSERT_TRUE(channel.OpenSockets());
    ASSERT_FALSE(channel.MultiSockets().empty());
    const Bytes request = DatagramTo(nullptr, kPacketInfo);
    ASSERT_TRUE(channel.SendBroadcast(request.data(), request.size()));
    Bytes answer(1500);
    std::string sender;
    const int got = channel.Receive(answer.data(), answer.size(), 1000, true, &sender);
    EXPECT_EQ(got, 23);
    EXPECT_EQ(sender, "127.0.0.1");
    channel.CloseSockets();
}

}  // namespace
}  // namespace zbrv
