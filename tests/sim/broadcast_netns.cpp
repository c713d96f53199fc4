// Broadcast answering, inside a private network namespace: a broadcast info request reaches
// every unit, a broadcast addressed to one MAC only that unit, and unicast stays single.
#include <gtest/gtest.h>

#include <set>

#include "platform/udp_socket.h"
#include "sim/udp_server.h"
#include "sim_requests.h"

namespace zbrv::sim {
namespace {

using namespace testing;

class BroadcastUnits : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint8_t k = 1; k <= 3; ++k) {
            UnitSpec unitSpec;
            unitSpec.preset = "moved";
            unitSpec.mac = {2, 0x5A, 0x42, 0, 3, k};
            server.AddUnit(std::make_shared<Unit>(unitSpec));
        }
        ASSERT_TRUE(server.Start({.port = 0, .broadcast = true})) << server.Error();
        ASSERT_TRUE(client.Open());
        ASSERT_TRUE(client.Bind(0x7F000001u, 0));
        ASSERT_TRUE(client.SetBroadcast(true));
    }

    // Senders of every answer that arrives until the line is quiet for a moment.
    std::multiset<uint32_t> Senders() {
        std::multiset<uint32_t> senders;
        uint8_t buffer[1500];
        uint32_t from = 0;
        while (client.Receive(buffer, sizeof buffer, 300, &from) > 0) senders.insert(from);
        return senders;
    }

    UdpUnitServer server;
    platform::UdpSocket client;
};

TEST_F(BroadcastUnits, EveryUnitAnswersABroadcastFromItsOwnAddress) {
    const Bytes request = Header(kPacketInfo);
    ASSERT_EQ(client.SendTo(0xFFFFFFFFu, server.Port(), request.data(), request.size()), 22)
        << "errno " << client.LastError();
    EXPECT_EQ(Senders(), (std::multiset<uint32_t>{0x7F000002u, 0x7F000003u, 0x7F000004u}));
}

TEST_F(BroadcastUnits, ABroadcastAddressedToOneMacReachesOnlyThatUnit) {
    const Mac mac = server.UnitAt(1)->Mac();
    const Bytes request = Datagram(kPacketRecord, {0, 0}, &mac);
    ASSERT_GT(client.SendTo(0xFFFFFFFFu, server.Port(), request.data(), request.size()), 0);
    EXPECT_EQ(Senders(), (std::multiset<uint32_t>{0x7F000003u}));
}

TEST_F(BroadcastUnits, UnicastIsStillAnsweredOnce) {
    const Bytes request = Header(kPacketInfo);
    ASSERT_EQ(client.SendTo(0x7F000004u, server.Port(), request.data(), request.size()), 22);
    EXPECT_EQ(Senders(), (std::multiset<uint32_t>{0x7F000004u}));
    EXPECT_EQ(server.UnitAt(0)->Requests().size(), 0u);
}

}  // namespace
}  // namespace zbrv::sim
