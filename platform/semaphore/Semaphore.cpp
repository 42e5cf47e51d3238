#include "semaphore/Semaphore.h"

#include <chrono>

namespace platform {
namespace {

std::atomic<int> creationFaults{0};
std::atomic<int> waitFaults{0};

// Consumes one pending fault, if any.
bool takeFault(std::atomic<int>& faults) {
    int n = faults.load();
    while (n > 0) {
        if (faults.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

}  // namespace

void SemaphoreFaults::failNextCreations(int n) {
    creationFaults = n;
}
void SemaphoreFaults::failNextWaits(int n) {
    waitFaults = n;
}
void SemaphoreFaults::reset() {
    creationFaults = 0;
    waitFaults = 0;
}

std::unique_ptr<Semaphore> Semaphore::create(uint32_t initialCount, uint32_t maximumCount) {
    if (maximumCount == 0 || initialCount > maximumCount || takeFault(creationFaults)) return nullptr;
    return std::unique_ptr<Semaphore>(new Semaphore(initialCount, maximumCount));
}

Semaphore::Semaphore(uint32_t initialCount, uint32_t maximumCount)
    : count_(initialCount), maximum_(maximumCount) {}

bool Semaphore::release(uint32_t count) {
    {
        std::lock_guard lock(mutex_);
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
    if (takeFault(waitFaults)) return WaitResult::Failed;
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
