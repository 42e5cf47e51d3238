/*
 * Blocks one thread until a deadline, a wake from another thread or input on a watched descriptor,
 * all through a single poll. Each wait is registered with the manual clock first; under that clock
 * no timer is set, and the thread relies on being woken when time moves. Callbacks of watched
 * descriptors run on the blocking thread, after it has signed off. A return does not prove that
 * the deadline has passed, so callers check and loop.
 */
#include "clock/Waiter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

#include "clock/ManualClockState.h"

namespace platform_impl {
namespace {

// One read takes an eventfd's whole count, or a timerfd's expirations.
void drain(int fd) {
    uint64_t value;
    (void)!read(fd, &value, sizeof value);
}

}  // namespace

Waiter::Waiter()
    : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      deadlineFd_(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {}

Waiter::~Waiter() {
    if (wakeFd_ >= 0) close(wakeFd_);
    if (deadlineFd_ >= 0) close(deadlineFd_);
}

void Waiter::wake() {
    uint64_t one = 1;
    // The eventfd keeps its count, so a wake that comes just before the poll still ends it.
    if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
}

// True when the deadline has not been reached or there is none, false once it has.
bool Waiter::block(std::optional<int64_t> deadlineNs) {
    auto reached = [&] { return deadlineNs && nowNs() >= *deadlineNs; };
    manual::Block mode = manual::enter(this, deadlineNs);
    if (mode == manual::Block::AlreadyDue) return false;

    // The wake descriptor, the deadline's timer when there is one, then the watched ones.
    pollfd fds[2 + kMaxWatched] = {{wakeFd_, POLLIN, 0}, {deadlineFd_, POLLIN, 0}};
    // Starts with the wake descriptor alone; the timer's slot is overwritten by the first watched
    // descriptor when no timer is needed.
    nfds_t count = 1;
    bool usable = wakeFd_ >= 0 && deadlineFd_ >= 0;
    bool timed = false;
    if (usable && mode == manual::Block::Real && deadlineNs) {
        // This early return comes after enter, so it has to sign off as well, or the list would
        // keep a pointer to this waiter.
        if (*deadlineNs <= nowNs()) {
            manual::leave(this);
            return false;
        }
        itimerspec at{};
        // The timer takes the absolute time split in two: 2500000000 ns becomes 2 s and 500000000
        // ns.
        at.it_value.tv_sec = *deadlineNs / 1000000000;
        at.it_value.tv_nsec = *deadlineNs % 1000000000;
        timerfd_settime(deadlineFd_, TFD_TIMER_ABSTIME, &at, nullptr);
        timed = true;
        count = 2;
    }
    // Watched entries begin at index 2 with a timer and at 1 without, so later code uses this
    // pointer in place of fixed positions.
    pollfd* watchedFds = fds + count;
    for (size_t i = 0; i < watchedCount_; ++i)
        fds[count++] = {watched_[i].fd, POLLIN, 0};
    bool watchedReadable = false;
    if (usable) {
        if (poll(fds, count, -1) > 0) {
            // Drained so that an old wake does not end the next poll at once.
            if (fds[0].revents) drain(wakeFd_);
            if (timed && fds[1].revents) drain(deadlineFd_);
            for (size_t i = 0; i < watchedCount_; ++i)
                watchedReadable |= watchedFds[i].revents != 0;
        }
    } else {
        poll(nullptr, 0, 1);  // out of descriptors: degrade to polling rather than hang
    }
    manual::leave(this);
    // Called after leave, so a callback does not run while this thread is still listed as blocked.
    if (watchedReadable) callReadable(watchedFds);
    return !reached();
}

bool Waiter::watch(int fd, std::function<void()> onReadable) {
    // Refuses when the table is full. The same descriptor is not looked for, so adding it twice
    // gives two entries, of which unwatch removes the first.
    if (fd < 0 || !onReadable || watchedCount_ == kMaxWatched) return false;
    watched_[watchedCount_++] = {fd, std::move(onReadable)};
    return true;
}

bool Waiter::unwatch(int fd) {
    for (size_t i = 0; i < watchedCount_; ++i) {
        if (watched_[i].fd != fd) continue;
        // Closes the gap and keeps the order, so the first watchedCount_ slots are always the used
        // ones; clearing the last slot releases its callback.
        for (size_t j = i + 1; j < watchedCount_; ++j)
            watched_[j - 1] = std::move(watched_[j]);
        watched_[--watchedCount_] = {};
        return true;
    }
    return false;
}

bool Waiter::serviceWatched() {
    if (watchedCount_ == 0) return false;
    pollfd fds[kMaxWatched];
    for (size_t i = 0; i < watchedCount_; ++i)
        fds[i] = {watched_[i].fd, POLLIN, 0};
    // A timeout of 0 only looks: callbacks run for what is readable now, without blocking or
    // registering with the clock.
    if (poll(fds, watchedCount_, 0) <= 0) return false;
    return callReadable(fds);
}

// `fds` must hold one entry per watched descriptor, in the same order as the table. Errors and
// hang-ups count as readable too, since any returned event triggers the call.
bool Waiter::callReadable(const pollfd* fds) {
    bool called = false;
    for (size_t i = 0; i < watchedCount_; ++i) {
        if (!fds[i].revents) continue;
        watched_[i].onReadable();
        called = true;
    }
    return called;
}

const std::shared_ptr<Waiter>& currentWaiter() {
    // Made at a thread's first use; shared ownership lets a copy of the pointer outlive the
    // thread.
    thread_local std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();
    return waiter;
}

}  // namespace platform_impl
