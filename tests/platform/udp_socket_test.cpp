// Receives on loopback: a receive that does not wait, and waits that change from one
// receive to the next.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/udp_socket.h"

namespace zbrv::platform {
namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

class LoopbackPair : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(receiver.Open());
        ASSERT_TRUE(receiver.Bind(kLoopback, 0));
        ASSERT_TRUE(sender.Open());
        ASSERT_TRUE(sender.Bind(kLoopback, 0));
    }
    void Send(uint8_t value) { ASSERT_EQ(sender.SendTo(kLoopback, receiver.LocalPort(), &value, 1), 1); }
    // The milliseconds a receive took, and what it returned.
    int64_t TimedReceive(uint32_t waitMs, int& got) {
        const auto start = std::chrono::steady_clock::now();
        got = receiver.Receive(buffer, sizeof buffer, waitMs, &from, &fromPort);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }

    UdpSocket receiver;
    UdpSocket sender;
    uint8_t buffer[16] = {};
    uint32_t from = 0;
    uint16_t fromPort = 0;
};

TEST_F(LoopbackPair, ReceiveWithoutWaitTakesWhatIsQueuedAndNothingElse) {
    int got = -1;
    (void)TimedReceive(0, got);
    EXPECT_EQ(got, 0);
    Send(7);
    // Loopback delivers within the send; a short wait covers a slow machine.
    ASSERT_EQ(receiver.Receive(buffer, sizeof buffer, 1000, &from, &fromPort), 1);
    Send(8);
    Send(9);
    (void)TimedReceive(1000, got);
    ASSERT_EQ(got, 1);
    EXPECT_EQ(buffer[0], 8);
    int again = -1;
    (void)TimedReceive(0, again);
    ASSERT_EQ(again, 1);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(from, kLoopback);
    EXPECT_EQ(fromPort, sender.LocalPort());
    (void)TimedReceive(0, got);
    EXPECT_EQ(got, 0);
}

TEST_F(LoopbackPair, EachReceiveWaitsItsOwnTime) {
    int got = -1;
    // A long wait that an arriving datagram ends, then a short one with nothing to take:
    // the short one must not inherit the long one's time.
    Send(1);
    (void)TimedReceive(5000, got);
    ASSERT_EQ(got, 1);
    EXPECT_LT(TimedReceive(40, got), 2500);
    EXPECT_EQ(got, 0);
    // And the other way round: a wait is not cut to the one before.
    EXPECT_GE(TimedReceive(120, got), 100);
    EXPECT_EQ(got, 0);
}

TEST(UdpSocketMove, KeepsTheSocketAndItsWait) {
    UdpSocket first;
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(first.Bind(kLoopback, 0));
    uint8_t byte = 0;
    EXPECT_EQ(first.Receive(&byte, 1, 30), 0);
    UdpSocket moved(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    ASSERT_TRUE(moved.IsOpen());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(moved.Receive(&byte, 1, 150), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace zbrv::platform
