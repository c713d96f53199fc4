// The datagram header as bytes on the wire: the builder for every kind of target, the
// readers of a received header, and the choice of target for a unit.
#include "link/datagram.h"

#include <gtest/gtest.h>

#include "link/udp_channel.h"

namespace zbrv {
namespace {

// The sender MAC of the program's side; the tests expect its six bytes right after the three
// leading header bytes.
constexpr MacAddress kPc{0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5};
// The unit's MAC, used as the target MAC in the unit cases and as the sender in the unit's own
// answer.
constexpr MacAddress kUnit{0x02, 0x5A, 0x42, 0x00, 0x02, 0x07};

// Each case builds a header and compares all 22 bytes, then reads type, sender and password code
// back through the readers, so builder and readers have to agree on every offset.
TEST(DatagramHeader, BuiltByteForByte) {
    struct Case {
        const char* name;
        uint8_t packetType;
        MacAddress sender;
        uint32_t passwordCode;
        DatagramTarget target;
        DatagramHeader bytes;
    };
    // Across the cases the first two bytes are the header length 22, low byte first, and the last
    // four carry the password code low byte first. For example 6363201 is 0x611841, written 0x41,
    // 0x18, 0x61, 0x00, and 0xDEADBEEF is written 0xEF, 0xBE, 0xAD, 0xDE.
    const Case cases[] = {
        {"setup request to every unit", kPacketInfo, kPc, 6363201, kAnyUnit, {22,   0,    2,    0xA0, 0xB1, 0xC2,
                                                                              0xD3, 0xE4, 0xF5, 4,    0xFF,  //
                                                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                              0,    0x41, 0x18, 0x61, 0x00}},
        {"recovery target without an adapter",
         kPacketControl,
         MacAddress{},
         0,
         kRecoveryTarget,
         {22,   0,    2,    0,    0,    0,    0, 0, 0, 4, 0xFF,  //
          0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0}},
        {"command frame to one unit",
         kPacketCommand,
         kPc,
         0xDEADBEEF,
         UnitTarget(kUnit),
         {22,   0,    2,    0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 4,    0,  //
          0x02, 0x5A, 0x42, 0x00, 0x02, 0x07, 10,   0xEF, 0xBE, 0xAD, 0xDE}},
        {"parameter write with the highest code",
         kPacketRecord,
         kPc,
         0xFFFFFFFF,
         UnitTarget(kUnit),
         {22,   0,    2,    0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 4,    0,  //
          0x02, 0x5A, 0x42, 0x00, 0x02, 0x07, 5,    0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        const DatagramHeader header = BuildHeader(c.packetType, c.sender, c.passwordCode, c.target);
        EXPECT_EQ(header, c.bytes) << c.name;
        EXPECT_EQ(PacketTypeOf(header.data()), c.packetType) << c.name;
        EXPECT_EQ(SenderMacOf(header.data()), c.sender) << c.name;
        EXPECT_EQ(PasswordCodeOf(header.data()), c.passwordCode) << c.name;
    }
}

TEST(DatagramHeader, UnitAnswersCarryTheirOwnMode) {
    // The trailing argument is the sender mode; without it the builder writes 4 in that place, as
    // in every case of the table above.
    const DatagramHeader answer = BuildHeader(kPacketProtected, kUnit, 7, UnitTarget(kPc), 2);
    EXPECT_EQ(answer[kSenderModeAt], 2);
    EXPECT_EQ(answer[kPacketTypeAt], 8);
}

// TargetOf's choice, in the order checked: no record or no MAC gives any unit; broadcast reach or
// the same subnet gives the unit itself; a routed unit without broadcast gets the recovery target.
TEST(DatagramHeader, TargetOfAUnit) {
    DeviceInfo withMac;
    // TargetOf and HasMac read the unit's MAC from the sender field of its stored answer header,
    // so the MAC is planted there.
    std::copy(kUnit.begin(), kUnit.end(), withMac.header.begin() + kSenderMacAt);
    DeviceInfo routed = withMac;
    routed.reachByBroadcast = false;
    DeviceInfo noMac;
    noMac.reachByBroadcast = false;
    struct Case {
        const char* name;
        const DeviceInfo* unit;
        bool sameSubnet;
        DatagramTarget expected;
    };
    const Case cases[] = {
        {"no unit", nullptr, false, kAnyUnit},
        {"no MAC", &noMac, true, kAnyUnit},
        {"broadcast reaches it", &withMac, false, UnitTarget(kUnit)},
        {"same subnet", &routed, true, UnitTarget(kUnit)},
        {"routed", &routed, false, kRecoveryTarget},
    };
    for (const Case& c : cases) {
        // Only addressing and mac are compared, because DatagramTarget is checked field by field
        // here.
        const DatagramTarget target = TargetOf(c.unit, c.sameSubnet);
        EXPECT_EQ(target.addressing, c.expected.addressing) << c.name;
        EXPECT_EQ(target.mac, c.expected.mac) << c.name;
    }
}

}  // namespace
}  // namespace zbrv
