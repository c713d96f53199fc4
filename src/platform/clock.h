// Time source for every wait and time-out above the socket layer, so tests can run
// restart delays and reconnection loops on a fake clock.
#pragma once
#include <atomic>
#include <cstdint>

namespace zbrv::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds.
    virtual uint64_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
    // The PC's calendar time: milliseconds since 1970-01-01 00:00 UTC (what Set Clock hands
    // to a unit).
    virtual int64_t UtcMs() = 0;
};

class SystemClock final : public Clock {
public:
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    int64_t UtcMs() override;
};

// Sleeping only advances the fake time; nothing blocks.
class FakeClock final : public Clock {
public:
    uint64_t NowMs() override { return now_.load(); }
    void SleepMs(uint32_t ms) override {
        now_ += ms;
        slept_ += ms;
    }
    // Calendar time moves with the fake time, from the moment SetUtcMs fixed it.
    int64_t UtcMs() override { return utcBase_.load() + static_cast<int64_t>(now_.load()); }
    void SetUtcMs(int64_t utcMs) { utcBase_ = utcMs - static_cast<int64_t>(now_.load()); }
    void Advance(uint64_t ms) { now_ += ms; }
    uint64_t TotalSleptMs() const { return slept_.load(); }

private:
    std::atomic<uint64_t> now_{1'000'000};
    std::atomic<uint64_t> slept_{0};
    std::atomic<int64_t> utcBase_{0};
};

// The clock in use; the system clock unless a test installed another.
Clock& CurrentClock();
// nullptr restores the system clock. The caller keeps ownership.
void SetClock(Clock* clock);

// Installs a clock for the lifetime of the guard (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(&CurrentClock()) { SetClock(&clock); }
    ~ScopedClock() { SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

}  // namespace zbrv::platform
