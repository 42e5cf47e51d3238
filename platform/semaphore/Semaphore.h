#pragma once
// Counting semaphore with an initial count and a maximum. A release that would pass the
// maximum fails and leaves the count unchanged. Creation and wait failures can be provoked
// by tests through the fault seam.

#include <condition_variable>
#include <cstdint>
#include <functional>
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

// Fault seam for tests: while a hook is installed it is asked before every creation and wait,
// and a true answer makes that call fail. Returns the previous hook.
enum class SemaphoreCall { Create, Wait };
using SemaphoreFaultHook = std::function<bool(SemaphoreCall)>;
SemaphoreFaultHook setSemaphoreFaultHook(SemaphoreFaultHook hook);

}  // namespace platform
