// System clock and the process-wide clock selection.
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace zbrv::platform {

// Counts from steady_clock's epoch, so values only measure intervals and mean nothing as calendar
// time.
uint64_t SystemClock::NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t SystemClock::UtcMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SystemClock::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {
SystemClock g_systemClock;
// Null until a test installs a clock, so CurrentClock falls back to g_systemClock; the pointer is
// stored unowned and passing null restores the system clock.
std::atomic<Clock*> g_clock{nullptr};
}  // namespace

Clock& CurrentClock() {
    Clock* clock = g_clock.load();
    return clock ? *clock : g_systemClock;
}

void SetClock(Clock* clock) { g_clock.store(clock); }

}  // namespace zbrv::platform
