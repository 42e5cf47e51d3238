/*
 * Runs every wait on handles as one loop: test the objects, ask the source, check the deadline,
 * register, sleep, unregister and begin again. Waking carries no result; the woken thread tests
 * again under dispatchMutex(), where testing and taking are one step.
 */
#include "waits/Wait.h"

#include <algorithm>
#include <atomic>

#include "waits/KernelObject.h"

namespace platform_impl {

std::mutex& dispatchMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

void KernelObject::wakeWaiters() {
    for (Waiter* w : waiters)
        w->wake();
}

namespace {

// Under dispatchMutex(): the index that satisfies the wait, taking what it takes.
std::optional<uint32_t> satisfy(std::span<const std::shared_ptr<KernelObject>> objects, bool waitAll) {
    if (objects.empty()) return std::nullopt;
    if (waitAll) {
        // All are tested before one is taken, so a wait for all that cannot be met yet leaves
        // auto-reset events set.
        for (const auto& o : objects)
            if (!o->signalled()) return std::nullopt;
        for (const auto& o : objects)
            o->acquire();
        return 0;
    }
    // With several signalled the lowest index wins, and the others keep their state.
    for (uint32_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->signalled()) {
            objects[i]->acquire();
            return i;
        }
    }
    return std::nullopt;
}

std::atomic<void (*)()> threadEndHook{nullptr};

}  // namespace

uint32_t waitCore(std::span<const std::shared_ptr<KernelObject>> objects, bool waitAll,
                  std::optional<int64_t> deadlineNs, WaitSource* source) {
    Waiter& waiter = *currentWaiter();
    for (;;) {
        {
            std::lock_guard lock(dispatchMutex());
            if (auto index = satisfy(objects, waitAll)) return *index;
        }
        if (source && source->ready()) return uint32_t(objects.size());
        if (deadlineNs && nowNs() >= *deadlineNs) return kWaitTimedOut;
        {
            std::lock_guard lock(dispatchMutex());
            // Tested again under the same lock that registers the waiter: a signal that came since
            // the first test found no waiter to wake, and the thread could sleep through it.
            if (auto index = satisfy(objects, waitAll)) return *index;
            for (const auto& o : objects)
                o->waiters.push_back(&waiter);
        }
        if (!source || source->arm(waiter)) {
            auto until = deadlineNs;
            if (source) {
                auto at = source->wakeAt();
                // The earlier time ends the sleep: with a deadline at 50 and a timer at 20 it
                // blocks until 20, then the next turn asks the source again.
                if (at && (!until || *at < *until)) until = at;
            }
            waiter.block(until);
        }
        if (source) source->disarm();
        std::lock_guard lock(dispatchMutex());
        for (const auto& o : objects) {
            // An object listed twice was registered twice, and each of its turns here removes one
            // entry.
            auto it = std::find(o->waiters.begin(), o->waiters.end(), &waiter);
            if (it != o->waiters.end()) o->waiters.erase(it);
        }
    }
}

void setThreadEndHook(void (*hook)()) {
    threadEndHook = hook;
}

void runThreadEndHook() {
    if (auto hook = threadEndHook.load()) hook();
}

}  // namespace platform_impl

namespace platform {

uint32_t WaitForSingleObject(HANDLE handle, uint32_t timeoutMs) {
    return WaitForMultipleObjects(1, &handle, false, timeoutMs);
}

uint32_t WaitForMultipleObjects(uint32_t count, const HANDLE* handles, bool waitAll, uint32_t timeoutMs) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) return WAIT_FAILED;
    std::vector<std::shared_ptr<platform_impl::KernelObject>> objects;
    if (!platform_impl::lookupHandles(count, handles, objects)) return WAIT_FAILED;
    uint32_t r =
        platform_impl::waitCore(objects, waitAll, platform_impl::deadlineAfterMs(timeoutMs), nullptr);
    return r == platform_impl::kWaitTimedOut ? WAIT_TIMEOUT : WAIT_OBJECT_0 + r;
}

}  // namespace platform
