#pragma once
// Counting semaphore with an initial count and a maximum. A release that would pass the
// maximum fails and leaves the count unchanged. Creation and wait failures can be provoked
// by tests through SemaphoreFaults.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { Signaled, Timeout, Failed };

class Semaphore {
  public:
    // Returns null when the semaphore cannot be created (bad counts, or a provoked failure).
    static std::unique_ptr<Semaphore> create(uint32_t initialCount, uint32_t maximumCount);

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds count; false (and no change) if the maximum would be passed.
    bool release(uint32_t count = 1);
    // Takes one unit, waiting at most timeoutMs (kInfinite: no limit).
    WaitResult wait(uint32_t timeoutMs = kInfinite);

    uint32_t count() const;

  private:
    Semaphore(uint32_t initialCount, uint32_t maximumCount);

    mutable std::mutex mutex_;
    std::condition_variable available_;
    uint32_t count_;
    uint32_t maximum_;
};

// Fault injection for tests: the next N creations or waits (process-wide) fail.
struct SemaphoreFaults {
    static void failNextCreations(int n);
    static void failNextWaits(int n);
    static void reset();
};

}  // namespace platform
