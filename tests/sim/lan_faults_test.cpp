// The poor-LAN knobs of an emulated unit, driven through its datagram entry point: seeded
// loss of requests and answers, doubled answers, answers held back until the next request,
// and a restart in the middle of a run of parameter writes.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sim/unit.h"
#include "sim_requests.h"

namespace zbrv::sim {
namespace {

using namespace testing;

// The MAC gives each emulated unit a fixed identity, and the 300 ms restart delay is exactly what
// the restart test later advances the fake clock by to bring the unit back.
UnitSpec LanUnit() {
    UnitSpec unitSpec;
    unitSpec.preset = "moved";
    unitSpec.mac = {0x02, 0x5A, 0x42, 0x00, 0x0F, 0x01};
    unitSpec.restartDelayMs = 300;
    return unitSpec;
}

// Hands the bytes straight to the unit's datagram entry point with no socket in between, so any
// loss, doubling or holding comes only from the unit's fault knobs; the reply's packets list may
// hold zero, one or several answers.
Reply Send(Unit& unit, const Bytes& datagram) { return unit.HandleDatagram(datagram.data(), datagram.size()); }

// Which of `count` info requests were answered.
std::vector<bool> AnsweredPattern(const Faults& faults, size_t count) {
    // A fresh unit per call makes the seeded fault sequence start from the same point each time,
    // which is what lets two calls with equal faults be compared entry by entry.
    Unit unit(LanUnit());
    unit.SetFaults(faults);
    std::vector<bool> answered;
    for (size_t i = 0; i < count; ++i) answered.push_back(!Send(unit, Datagram(kPacketInfo, {})).packets.empty());
    return answered;
}

// With 30 percent loss over 400 exchanges about 120 go unanswered; the bounds 80..160 leave room
// for the spread of a seeded draw while still catching a rate that is badly off.
TEST(LanFaults, LossFollowsItsRateAndRepeatsWithTheSeed) {
    const Faults faults{.lossPercent = 30, .seed = 42};
    const std::vector<bool> first = AnsweredPattern(faults, 400);
    EXPECT_EQ(AnsweredPattern(faults, 400), first) << "the same seed loses the same exchanges";
    EXPECT_NE(AnsweredPattern({.lossPercent = 30, .seed = 43}, 400), first);
    const auto lost = std::count(first.begin(), first.end(), false);
    EXPECT_GT(lost, 80);
    EXPECT_LT(lost, 160);
}

// At 100 percent every exchange loses something, and the request log tells which side was lost: a
// taken request lost only its answer, a dropped one never reached the unit.
TEST(LanFaults, ALostAnswerFollowsARequestTheUnitTookAndALostRequestDoesNot) {
    Unit unit(LanUnit());
    unit.SetFaults({.lossPercent = 100, .seed = 7});
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(Send(unit, Datagram(kPacketInfo, {})).packets.empty());
    size_t taken = 0, dropped = 0;
    // The conditional picks which counter to increment, so each logged request is counted exactly
    // once.
    for (const LoggedRequest& request : unit.Requests()) (request.dropped ? dropped : taken)++;
    EXPECT_GT(taken, 5u) << "some requests reach the unit and lose only their answer";
    EXPECT_GT(dropped, 5u) << "some requests never reach it";
}

TEST(LanFaults, DoubledAndLateAnswers) {
    Unit unit(LanUnit());
    unit.SetFaults({.duplicatePercent = 100});
    const Reply twice = Send(unit, Datagram(kPacketInfo, {}));
    ASSERT_EQ(twice.packets.size(), 2u);
    EXPECT_EQ(twice.packets[0], twice.packets[1]);

    // A held answer goes out just before the answer to the next request that reaches the unit.
    unit.SetFaults({.stalePercent = 100});
    // With every answer held, this record read comes back empty; its answer waits for the next
    // request.
    EXPECT_TRUE(Send(unit, Datagram(kPacketRecord, {kRecordRead, 0})).packets.empty());
    unit.SetFaults({.stalePercent = 0});
    // SetFaults starts afresh and forgets what was held.
    EXPECT_EQ(Send(unit, Datagram(kPacketInfo, {})).packets.size(), 1u);

    // At 50 percent the unit holds some answers and not others, so record reads are repeated until
    // one yields nothing; `held` serves only as a flag that this happened.
    unit.SetFaults({.stalePercent = 50, .seed = 3});
    Bytes held;
    for (int i = 0; i < 50 && held.empty(); ++i) {
        const Reply reply = Send(unit, Datagram(kPacketRecord, {kRecordRead, 0}));
        if (reply.packets.empty()) held = {1};
    }
    ASSERT_FALSE(held.empty()) << "no answer was held back";
    Reply next;
    // Later info requests may themselves be held, so they are repeated until one brings packets
    // back; the first of those must be the earlier record answer, recognised by its kKindRecord
    // payload code.
    for (int i = 0; i < 50 && next.packets.empty(); ++i) next = Send(unit, Datagram(kPacketInfo, {}));
    ASSERT_FALSE(next.packets.empty());
    EXPECT_EQ(next.packets.front()[kPayloadCodeAt], kKindRecord) << "the late record answer comes first";
}

TEST(LanFaults, AUnitRestartsRightAfterItsNthParameterWrite) {
    platform::FakeClock clock;
    platform::ScopedClock useClock(clock);
    Unit unit(LanUnit());
    unit.SetFaults({.rebootAfterWrites = 2});
    // The record is read first only to find where entry 2's section lies in this layout.
    const Bytes record = Send(unit, Datagram(kPacketRecord, {kRecordRead, 0})).packets.at(0);
    // Entry n's 16-bit address sits at record offset 7 + 2n, so entry 2's address is read at 11
    // past the payload start; adding one steps past the section's size byte to the first writable
    // byte.
    const uint16_t name = static_cast<uint16_t>(Get16(record, kPayloadDataAt + 7 + 2 * 2) + 1);
    // The write request is sub-command kParameterWrite, a little-endian address, a length of 1 and
    // the single byte to store.
    const auto write = [&](uint8_t letter) {
        return Send(unit, Datagram(kPacketRecord, {kParameterWrite, Lo(name), Hi(name), 1, letter}));
    };
    EXPECT_EQ(write('A').packets.size(), 1u);
    EXPECT_TRUE(write('B').packets.empty()) << "gone before the acknowledge could leave";
    EXPECT_EQ(unit.ConfigRecord()[name], 'B') << "the write itself was taken";
    EXPECT_FALSE(unit.Present());
    // While the unit is restarting, it answers nothing at all.
    EXPECT_TRUE(write('C').packets.empty());
    // 300 ms matches restartDelayMs in LanUnit, so this brings the unit back.
    clock.Advance(300);
    EXPECT_TRUE(unit.Present());
    EXPECT_EQ(write('D').packets.size(), 1u) << "only the second write restarts it";
    // One restart in total: the two writes after the restart (C was lost while the unit was down)
    // do not trigger a second one.
    EXPECT_EQ(unit.State().restarts, 1u);
}

}  // namespace
}  // namespace zbrv::sim
