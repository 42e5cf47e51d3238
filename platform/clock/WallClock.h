#pragma once
// The wall clock: system time in UTC, and local time from it and back. It follows the process
// clock's test seam too: while the manual clock is installed, wall time is the manual boot time
// plus an offset, so advancing the clock moves both (as a standby does, when the machine wakes
// both have moved on), and setManualWallClock steps wall time alone (as setting the clock does).

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

#include "registry/FileTime.h"

namespace platform {

// Nanoseconds since 1970-01-01 00:00 UTC.
struct WallClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<WallClock>;
    static constexpr bool is_steady = false;
    static time_point now();
};

// Whole seconds since the epoch, UTC (time()).
int64_t systemTimeSeconds();
// 100 ns intervals since 1601-01-01 UTC (GetSystemTimeAsFileTime).
FILETIME systemTimeAsFileTime();
uint64_t fileTimeTicksOf(WallClock::time_point utc);

// The local broken-down time of a UTC second in the process's zone (localtime_r); false when
// the system cannot represent it.
bool localTimeOf(int64_t utcSeconds, std::tm* local);
// Back to UTC seconds (mktime; tm_isdst is taken as -1, so the zone's rules decide whether
// daylight time applies). None for a time the system cannot represent.
std::optional<int64_t> utcOfLocalTime(const std::tm& local);

// Test seam, with the manual clock installed only: steps wall time alone to `utc` (boot time,
// waits and window timers stay where they are) and posts WM_TIMECHANGE to every top-level window
// of the process, as setting the system clock does. False without the manual clock.
bool setManualWallClock(WallClock::time_point utc);

}  // namespace platform
