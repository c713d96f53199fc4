// The setup request's bytes and which datagrams count as info packets.
#include "discovery/info_packet.h"

#include <gtest/gtest.h>

#include "answers.h"

namespace zbrv {
namespace {

TEST(SetupRequest, BroadcastAndRecoverTargets) {
    const std::array<uint8_t, 6> mac{0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5};
    // The broadcast request for this MAC and number must equal these 22 bytes exactly.
    const SetupRequest broadcast = BuildSetupRequest(mac, 6363201, false);
    const SetupRequest expected{22,   0,    2,    0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 4,    0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0x41, 0x18, 0x61, 0x00};
    EXPECT_EQ(broadcast, expected);

    SetupRequest recover = expected;
    // The recover flag changes only the byte at kTargetMacAt, to 0x01; all other bytes match the
    // broadcast request.
    recover[kTargetMacAt] = 0x01;
    EXPECT_EQ(BuildSetupRequest(mac, 6363201, true), recover);
}

TEST(InfoPacket, AcceptsTypesZeroAndEightFromEighteenBytes) {
    struct Case {
        size_t length;
        uint8_t type;
        bool accepted;
    };
    // 18 bytes is the shortest accepted length, and 17 fails even for kPacketInfo; at 40 bytes,
    // kPacketProtected is the only other type here that passes.
    const Case cases[] = {{17, kPacketInfo, false},    {18, kPacketInfo, true},     {18, kPacketProtected, true},
                          {40, kPacketText, false},    {40, kPacketCommand, false}, {40, 255, false},
                          {40, kPacketProtected, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = test::InfoAnswer(test::MacOf(1), 2, "PRODUCT:3;MODE:B;GROUP:1", c.type);
        // The built answer is 46 bytes, so every length here cuts it.
        bytes.resize(c.length);
        EXPECT_EQ(IsInfoPacket(bytes.data(), bytes.size()), c.accepted) << c.length << " " << int(c.type);
    }
    // A null buffer is rejected whatever length is passed.
    EXPECT_FALSE(IsInfoPacket(nullptr, 40));
}

TEST(InfoPacket, ParsedRecordCarriesSenderAndProtection) {
    const std::vector<uint8_t> plain = test::InfoAnswer(test::MacOf(7), 2, "SYSNAME:Hall");
    const DeviceInfo unit = ParseInfoPacket(plain.data(), plain.size(), "192.168.1.7");
    EXPECT_EQ(unit.ipText, "192.168.1.7");
    EXPECT_FALSE(unit.isProtected);
    // A plain answer is marked reachable by broadcast.
    EXPECT_TRUE(unit.reachByBroadcast);
    EXPECT_EQ(unit.Info("SYSNAME"), "Hall");

    const std::vector<uint8_t> locked = test::InfoAnswer(test::MacOf(7), 2, "SYSNAME:Hall", kPacketProtected);
    EXPECT_TRUE(ParseInfoPacket(locked.data(), locked.size(), "192.168.1.7").isProtected);
}

}  // namespace
}  // namespace zbrv
