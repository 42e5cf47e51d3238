#pragma once
// The one clock of the process. Boot time counts the time the machine spent suspended
// (CLOCK_BOOTTIME), as the system tick does; window timers, waits, sleeps and the tick count all
// follow it, so a test that installs the manual clock (ManualClock.h) moves every one of them.

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;
    static time_point now();
};

// Milliseconds since boot as a u32 that wraps after about 49.7 days, like the system tick.
uint32_t tickCount();
// Sleeps on the process clock; 0xFFFFFFFF sleeps for ever.
void sleepMs(uint32_t milliseconds);

// Replaces what tickCount() answers (and nothing else); an empty function restores the clock.
void setTickSource(std::function<uint32_t()> source);

}  // namespace platform
