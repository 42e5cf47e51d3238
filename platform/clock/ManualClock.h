#pragma once
// Test seam of the process clock: while the manual clock is installed, boot time stands still
// until advanceManualClock moves it, and every sleep, timed wait and window timer of the process
// waits for that instead of real time. Tests use it through FakeClock (tests/support/platform).

#include <chrono>
#include <cstddef>
#include <optional>

#include "clock/Clock.h"

namespace platform {

// Installs the manual clock at `start` (wakes every blocked wait so it follows the new clock).
void installManualClock(BootClock::time_point start);
// Goes back to the real clock (wakes every blocked wait).
void removeManualClock();
bool manualClockInstalled();

// Moves the manual clock forward and wakes whatever fell due. No effect without the manual clock.
void advanceManualClock(std::chrono::nanoseconds by);

// With auto-advance on, a sleep moves the manual clock to its own end and returns at once, so
// retry loops of sleeps run without a test driving them; timed waits still wait for the clock.
void setManualClockAutoAdvance(bool on);

// Threads now blocked until a time the manual clock has not reached, and the earliest such time.
struct ManualClockWaits {
    std::size_t blocked = 0;
    std::optional<BootClock::time_point> nextDeadline;
};
ManualClockWaits manualClockWaits();

}  // namespace platform
