// Pumped waits.
#include "platform/wait.h"

#include "platform/clock.h"
#include "platform/ui_hooks.h"

namespace zbrv::platform {

void PumpPendingMessages() { CurrentUi().PumpPendingMessages(); }

void WaitPumping(uint32_t ms) {
    Clock& clock = CurrentClock();
    if (ms > 100) {
        // Subtracting one keeps an exact multiple from ending on a pump and a zero sleep: 200
        // gives one step and then a final 100, and 250 gives two steps and then 50.
        const uint32_t steps = (ms - 1) / 100;
        for (uint32_t i = 0; i < steps; ++i) {
            clock.SleepMs(100);
            PumpPendingMessages();
            ms -= 100;
        }
    }
    clock.SleepMs(ms);
}

}  // namespace zbrv::platform
