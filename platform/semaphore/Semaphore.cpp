/*
 * Counts units under a mutex and lets waiters sleep on a condition variable until a release makes
 * the count positive. The count stays between 0 and the maximum, because creation and release both
 * refuse a number that would pass it. A process-wide fault hook, kept under a mutex of its own, is
 * asked before either mutex-guarded count is touched.
 */
#include "semaphore/Semaphore.h"

#include <chrono>

namespace platform {
namespace {

std::mutex hookMutex;
SemaphoreFaultHook faultHook;

bool faultAt(SemaphoreCall call) {
    SemaphoreFaultHook hook;
    {
        std::lock_guard lock(hookMutex);
        // Copied so that the hook runs without hookMutex held and may itself install another hook.
        hook = faultHook;
    }
    return hook && hook(call);
}

}  // namespace

SemaphoreFaultHook setSemaphoreFaultHook(SemaphoreFaultHook hook) {
    std::lock_guard lock(hookMutex);
    SemaphoreFaultHook previous = std::move(faultHook);
    faultHook = std::move(hook);
    return previous;
}

std::unique_ptr<Semaphore> Semaphore::create(uint32_t initialCount, uint32_t maximumCount) {
    if (maximumCount == 0 || initialCount > maximumCount || faultAt(SemaphoreCall::Create)) return nullptr;
    return std::unique_ptr<Semaphore>(new Semaphore(initialCount, maximumCount));
}

Semaphore::Semaphore(uint32_t initialCount, uint32_t maximumCount)
    : count_(initialCount), maximum_(maximumCount) {}

bool Semaphore::release(uint32_t count) {
    {
        std::lock_guard lock(mutex_);
        // Subtracting avoids the overflow that count_ + count could have: at 3 of 5, releasing 3
        // is more than the 2 left and fails.
        if (count == 0 || count > maximum_ - count_) return false;
        count_ += count;
    }
    if (count == 1)
        available_.notify_one();
    else
        available_.notify_all();
    return true;
}

WaitResult Semaphore::wait(uint32_t timeoutMs) {
    if (faultAt(SemaphoreCall::Wait)) return WaitResult::Failed;
    std::unique_lock lock(mutex_);
    auto ready = [this] { return count_ > 0; };
    if (timeoutMs == kInfinite) {
        available_.wait(lock, ready);
    } else if (!available_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return WaitResult::Timeout;
    }
    --count_;
    return WaitResult::Signaled;
}

uint32_t Semaphore::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

}  // namespace platform
