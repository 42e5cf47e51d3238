#pragma once
// Installs the manual clock for its lifetime: every sleep, timed wait, window timer and tick
// count of the process (every library in it) follows fake time that only the test moves.

#include <chrono>
#include <cstddef>

#include "clock/ManualClock.h"
#include "clock/WallClock.h"

namespace platform {

class FakeClock {
  public:
    // Starts at the real boot time, or at `start` (tick count = start in milliseconds).
    FakeClock();
    explicit FakeClock(std::chrono::milliseconds start);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advance(std::chrono::milliseconds by);
    BootClock::time_point now() const;
    // Sleeps move the clock themselves (see setManualClockAutoAdvance).
    void setAutoAdvance(bool on);

    // Waits, at most `bound` of real time, until `count` threads are blocked until a time the
    // clock has not reached; false at the bound.
    bool waitForBlocked(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Moves the clock to the earliest time a blocked thread waits for; false when none waits.
    bool advanceToNextDeadline();

    // Wall time moves with boot time; it starts at the real wall time of the construction.
    WallClock::time_point wallNow() const;
    // Steps wall time alone, as setting the system clock does: timers stay, and every top-level
    // window of the process is posted WM_TIMECHANGE.
    void setWallClock(WallClock::time_point utc);
    // A standby of that long: wall and boot time both move on, so what fell due meanwhile is
    // due at once.
    void suspend(std::chrono::seconds length);
};

}  // namespace platform
