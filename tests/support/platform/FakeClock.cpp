/*
 * A thin object around the process-wide manual clock: constructing it installs that clock, at the
 * current boot time or a given start, and destroying it removes it. Time then moves through
 * advance, suspend or advanceToNextDeadline, typically after waitForBlocked has shown that the
 * threads under test are waiting.
 */
#include "platform/FakeClock.h"

#include <thread>

namespace platform {

FakeClock::FakeClock() {
    installManualClock(BootClock::now());
}

FakeClock::FakeClock(std::chrono::milliseconds start) {
    installManualClock(BootClock::time_point(start));
}

FakeClock::~FakeClock() {
    removeManualClock();
}

void FakeClock::advance(std::chrono::milliseconds by) {
    advanceManualClock(by);
}

BootClock::time_point FakeClock::now() const {
    return BootClock::now();
}

void FakeClock::setAutoAdvance(bool on) {
    setManualClockAutoAdvance(on);
}

bool FakeClock::waitForBlocked(std::size_t count, std::chrono::milliseconds bound) {
    // The bound runs on the real steady clock, as the manual one may stand still.
    auto end = std::chrono::steady_clock::now() + bound;
    while (manualClockWaits().blocked < count) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool FakeClock::advanceToNextDeadline() {
    auto next = manualClockWaits().nextDeadline;
    if (!next) return false;
    // Moves exactly to the earliest deadline; without one, time stays put.
    advanceManualClock(*next - BootClock::now());
    return true;
}

WallClock::time_point FakeClock::wallNow() const {
    return WallClock::now();
}

void FakeClock::setWallClock(WallClock::time_point utc) {
    setManualWallClock(utc);
}

void FakeClock::suspend(std::chrono::seconds length) {
    advanceManualClock(length);
}

}  // namespace platform
