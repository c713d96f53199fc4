// Pumped waits and the broadcast guard.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/udp_socket.h"
#include "platform/ui_hooks.h"
#include "platform/wait.h"

namespace zbrv::platform {
namespace {

// A wait length in milliseconds and the number of UI pumps expected during it.
struct WaitCase {
    uint32_t ms;
    int pumps;
};

class WaitPumpingTest : public ::testing::TestWithParam<WaitCase> {};

// The fake clock must sleep the full length. From the table the wait goes in 100 ms steps with a
// pump between steps: 250 ms takes three steps and two pumps, and 100 ms one step and none.
TEST_P(WaitPumpingTest, SleepsTheWholeTimeAndPumpsBetweenSteps) {
    FakeClock clock;
    ScriptedUiHooks ui;
    ScopedClock useClock(clock);
    ScopedUi useUi(ui);
    WaitPumping(GetParam().ms);
    EXPECT_EQ(clock.TotalSleptMs(), GetParam().ms);
    EXPECT_EQ(ui.PumpCount(), GetParam().pumps);
}

INSTANTIATE_TEST_SUITE_P(Steps, WaitPumpingTest,
                         ::testing::Values(WaitCase{0, 0}, WaitCase{100, 0}, WaitCase{101, 1}, WaitCase{250, 2},
                                           WaitCase{300, 2}, WaitCase{60000, 599}));

// With broadcast switched off, sending to the limited broadcast address returns -1. The previous
// global setting is restored afterwards so other tests keep it.
TEST(BroadcastGuard, RefusesLimitedBroadcastWhenSwitchedOff) {
    UdpSocket socket;
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.Bind(0x7F000001u, 0));
    const bool before = BroadcastAllowed();
    SetBroadcastAllowed(false);
    const uint8_t byte = 0;
    EXPECT_EQ(socket.SendTo(0xFFFFFFFFu, 9, &byte, 1), -1);
    SetBroadcastAllowed(before);
}

// A dotted address parses to its host-order value and formats back to the same text. A three-part
// address is rejected.
TEST(Ipv4, ParsesAndFormats) {
    uint32_t address = 0;
    ASSERT_TRUE(ParseIpv4("127.0.0.2", address));
    EXPECT_EQ(address, 0x7F000002u);
    EXPECT_EQ(Ipv4Text(address), "127.0.0.2");
    EXPECT_FALSE(ParseIpv4("127.0.0", address));
}

}  // namespace
}  // namespace zbrv::platform
