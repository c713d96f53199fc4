// How long each receive of an exchange with a LAN unit waits for the unit's answer. A unit
// on the LAN answers within milliseconds; the units' tools allow 500 ms. Emulated units on
// loopback answer at once, so tests that lose many datagrams on purpose shorten the wait.
#pragma once
#include <cstdint>

namespace zbrv {

inline constexpr uint32_t kDefaultAnswerWaitMs = 500;

uint32_t AnswerWaitMs();
void SetAnswerWaitMs(uint32_t ms);

// Sets the wait for the lifetime of the guard.
class ScopedAnswerWait {
public:
    explicit ScopedAnswerWait(uint32_t ms) : previous_(AnswerWaitMs()) { SetAnswerWaitMs(ms); }
    ~ScopedAnswerWait() { SetAnswerWaitMs(previous_); }
    ScopedAnswerWait(const ScopedAnswerWait&) = delete;
    ScopedAnswerWait& operator=(const ScopedAnswerWait&) = delete;

private:
    uint32_t previous_;
};

}  // namespace zbrv
