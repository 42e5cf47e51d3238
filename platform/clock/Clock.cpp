/*
 * Answers the process's boot time, tick count and sleeps from one nanosecond reading, nowNs, which
 * switches to the manual clock while that is installed. Sleeps turn their length into an absolute
 * deadline and block on the thread's Waiter until it has passed. A tick source set by the caller
 * overrides tickCount alone.
 */
#include "clock/Clock.h"

#include <time.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "clock/ManualClockState.h"
#include "clock/Waiter.h"

namespace platform_impl {

int64_t nowNs() {
    if (manual::installed()) return manual::now();
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::optional<int64_t> deadlineAfterMs(uint32_t ms) {
    if (ms == 0xFFFFFFFFu) return std::nullopt;
    return nowNs() + int64_t(ms) * 1000000;
}

}  // namespace platform_impl

namespace platform {
namespace {
std::mutex sourceMutex;
std::function<uint32_t()> tickSource;
std::atomic<bool> hasTickSource{false};  // spares the lock on every tick read
}  // namespace

BootClock::time_point BootClock::now() {
    return time_point(duration(platform_impl::nowNs()));
}

uint32_t tickCount() {
    if (hasTickSource.load(std::memory_order_acquire)) {
        std::lock_guard lock(sourceMutex);
        // Checked again under the lock, since the source may have been removed after the flag was
        // read. It runs with the lock held, so it must not call tickCount or setTickSource.
        if (tickSource) return tickSource();
    }
    // The cast makes the wrap: 4294967296 ms gives 0.
    return static_cast<uint32_t>(platform_impl::nowNs() / 1000000);
}

void sleepMs(uint32_t milliseconds) {
    using namespace platform_impl;
    auto deadline = deadlineAfterMs(milliseconds);
    // An endless sleep has no deadline to advance to, so it blocks even with auto-advance on.
    if (deadline && manual::installed() && manual::autoAdvance()) {
        manual::advanceTo(*deadline);
        return;
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    const auto& waiter = currentWaiter();
    // block may return early, for a wake or a readable descriptor, so the time is checked again
    // each round.
    while (!deadline || nowNs() < *deadline)
        waiter->block(deadline);
}

void setTickSource(std::function<uint32_t()> source) {
    std::lock_guard lock(sourceMutex);
    tickSource = std::move(source);
    hasTickSource = static_cast<bool>(tickSource);
}

}  // namespace platform
