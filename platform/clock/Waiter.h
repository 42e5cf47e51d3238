#pragma once
// Inside the platform library only: how a thread blocks until it is woken or a time on the
// process clock has come. Every wait of the platform (events, threads, message queues, sends,
// sleeps) ends up here, so the manual clock reaches all of them.

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform_impl {

// Nanoseconds of boot time on the process clock (real or manual).
int64_t nowNs();
// Time after `ms` milliseconds from now, or none for 0xFFFFFFFF (no limit).
std::optional<int64_t> deadlineAfterMs(uint32_t ms);

class Waiter {
  public:
    Waiter();
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Any thread: ends the owner's current or next block().
    void wake();
    // Owner thread: blocks until woken (a wake that came before also counts) or until the
    // deadline has come; false when it returned because of the deadline. Callers re-check
    // their condition either way.
    bool block(std::optional<int64_t> deadlineNs);

    // Owner thread: descriptors that every wait of this thread also watches (the UI thread's
    // signal descriptor, and others of the system's events). When one is readable, block()
    // returns and then calls its `onReadable` on this thread with no lock held, which must read
    // it until it is no longer readable. False when kMaxWatched are watched already.
    static constexpr size_t kMaxWatched = 4;
    bool watch(int fd, std::function<void()> onReadable);
    // Owner thread: stops watching `fd` (before it is closed); false when it was not watched.
    bool unwatch(int fd);
    // Owner thread, for reads that do not block here (PeekMessage): calls `onReadable` of each
    // watched descriptor that is readable now; true when it called one.
    bool serviceWatched();

  private:
    struct Watched {
        int fd;
        std::function<void()> onReadable;
    };
    // Calls the handlers of the descriptors `fds` says are readable.
    bool callReadable(const pollfd* fds);

    int wakeFd_;
    int deadlineFd_;
    Watched watched_[kMaxWatched];
    size_t watchedCount_ = 0;
};

// The calling thread's waiter, made on first use and kept for the thread's life.
const std::shared_ptr<Waiter>& currentWaiter();

// Called (without locks held) whenever the manual clock is installed, removed or moved, so
// that state derived from the clock (due window timers) can be brought up to date.
void setClockChangeHook(void (*hook)());

}  // namespace platform_impl
