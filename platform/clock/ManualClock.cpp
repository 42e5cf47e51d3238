/*
 * Keeps the manual clock's time and the list of waiters now blocked, on the real clock as well as
 * the manual one. Waiter::block registers through enter and signs off through leave; installing,
 * removing or moving the clock changes the state under the same mutex and wakes the waiters
 * concerned, which then read the time again. The change hook runs after the mutex is released.
 */
#include "clock/ManualClock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "clock/ManualClockState.h"
#include "clock/Waiter.h"

namespace platform_impl {
namespace {

// The waiter is borrowed: it must stay alive until leave has removed the entry. No deadline means
// it waits for a wake alone.
struct Blocked {
    Waiter* waiter;
    std::optional<int64_t> deadline;
};

struct State {
    std::mutex mutex;
    std::vector<Blocked> blocked;  // every thread now blocked on the clock, real or manual
    std::atomic<bool> installed{false};
    std::atomic<int64_t> now{0};
    std::atomic<bool> autoAdvance{false};
    std::atomic<int64_t> wallOffset{0};
    std::atomic<void (*)()> hook{nullptr};
};

// Never destroyed: threads may still block while statics of the process are torn down.
State& state() {
    static State* s = new State;
    return *s;
}

// Call with the mutex held. Waking does not remove an entry; the woken thread does that itself in
// leave.
void wakeDue(State& s, bool all) {
    for (const auto& b : s.blocked)
        if (all || (b.deadline && *b.deadline <= s.now.load())) b.waiter->wake();
}

void runHook() {
    if (auto hook = state().hook.load()) hook();
}

// Moves the manual clock to target(now) when that is later, waking what fell due.
template <typename Target>
void moveTo(Target target) {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        // The target is worked out under the lock, so two threads advancing by 5 ms each move the
        // clock by 10 ms.
        int64_t to = target(s.now.load());
        // Time never goes backwards here; a step of zero or less wakes nobody and skips the hook.
        if (!s.installed || to <= s.now) return;
        s.now = to;
        wakeDue(s, false);
    }
    // Outside the lock, so that the hook can use clock functions that take the mutex.
    runHook();
}

}  // namespace

void setClockChangeHook(void (*hook)()) {
    state().hook = hook;
}

namespace manual {

bool installed() {
    return state().installed.load(std::memory_order_acquire);
}
int64_t now() {
    return state().now.load(std::memory_order_acquire);
}
bool autoAdvance() {
    return state().autoAdvance.load();
}

void advanceTo(int64_t ns) {
    moveTo([ns](int64_t) { return ns; });
}

int64_t wallOffset() {
    return state().wallOffset.load(std::memory_order_acquire);
}
void setWallOffset(int64_t ns) {
    state().wallOffset.store(ns, std::memory_order_release);
}

// The due check and the registration share one lock. A clock move therefore comes either before,
// and gives AlreadyDue, or after, and finds the waiter in the list. AlreadyDue registers nothing
// and needs no leave.
Block enter(Waiter* waiter, std::optional<int64_t> deadlineNs) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    bool isManual = s.installed;
    if (isManual && deadlineNs && *deadlineNs <= s.now) return Block::AlreadyDue;
    // Real waits are listed too, so that installing the manual clock can wake them.
    s.blocked.push_back({waiter, deadlineNs});
    return isManual ? Block::Manual : Block::Real;
}

void leave(Waiter* waiter) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = std::find_if(s.blocked.begin(), s.blocked.end(),
                           [&](const Blocked& b) { return b.waiter == waiter; });
    if (it != s.blocked.end()) s.blocked.erase(it);
}

}  // namespace manual
}  // namespace platform_impl

namespace platform {

using platform_impl::state;

void installManualClock(BootClock::time_point start) {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.now = start.time_since_epoch().count();
        // Wall time goes on from the real wall time of the moment.
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        // With a wall time of 1000 s and a start of 100 s the offset is 900 s; adding it to the
        // manual time gives a wall time that moves with the clock.
        s.wallOffset = int64_t(wall.tv_sec) * 1000000000 + wall.tv_nsec - s.now;
        // Stored after the time and the offset, so a thread that sees the clock installed also
        // sees their new values.
        s.installed.store(true, std::memory_order_release);
        // Everyone is woken, due or not, because a thread blocked on the real timer would not
        // notice the manual clock.
        platform_impl::wakeDue(s, true);
    }
    platform_impl::runHook();
}

void removeManualClock() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.installed.store(false, std::memory_order_release);
        // Auto-advance ends with the clock it belonged to and has to be switched on again after a
        // new install.
        s.autoAdvance = false;
        platform_impl::wakeDue(s, true);
    }
    platform_impl::runHook();
}

bool manualClockInstalled() {
    return platform_impl::manual::installed();
}

void advanceManualClock(std::chrono::nanoseconds by) {
    platform_impl::moveTo([by](int64_t now) { return now + by.count(); });
}

void setManualClockAutoAdvance(bool on) {
    state().autoAdvance = on;
}

ManualClockWaits manualClockWaits() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    ManualClockWaits waits;
    if (!s.installed) return waits;
    for (const auto& b : s.blocked) {
        // Leaves out endless waits and threads that are due but have not yet signed off. At time
        // 100, deadlines 90, 150 and 200 count as two, with 150 the next.
        if (!b.deadline || *b.deadline <= s.now) continue;
        ++waits.blocked;
        auto at = BootClock::time_point(BootClock::duration(*b.deadline));
        if (!waits.nextDeadline || at < *waits.nextDeadline) waits.nextDeadline = at;
    }
    return waits;
}

}  // namespace platform
