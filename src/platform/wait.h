// Waiting on the user-interface thread without freezing the window.
#pragma once
#include <cstdint>

namespace zbrv::platform {

// Lets the front end dispatch whatever waits in its queue.
void PumpPendingMessages();

// Sleeps `ms` on the current clock in steps of 100 ms, pumping between steps: 250 ms is
// 100, pump, 100, pump, 50; 100 ms is one sleep without pumping.
void WaitPumping(uint32_t ms);

}  // namespace zbrv::platform
