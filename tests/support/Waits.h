#pragma once
// Waiting in tests for what another thread does: the waiter blocks on a condition that the other
// side announces, and gives up after a bound instead of hanging the run.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

// Guards some state of the test; change() alters it and wakes the waiters.
class Waitable {
  public:
    template <typename F>
    void change(F&& alter) {
        {
            std::lock_guard lock(mutex_);
            alter();
        }
        changed_.notify_all();
    }
    // True when `ready` held within the bound.
    template <typename P>
    bool waitFor(P&& ready, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, ready);
    }
    // Reads the state under the lock.
    template <typename F>
    auto read(F&& get) {
        std::lock_guard lock(mutex_);
        return get();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// For state that nothing announces, such as a thread's flag that it has left its loop: looks
// again every millisecond; true when `ready` held within the bound.
template <typename P>
bool pollFor(P&& ready, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport
