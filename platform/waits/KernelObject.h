#pragma once
// Inside the platform library only: the waitable objects behind handles and the one wait loop
// that every wait of the platform runs (objects, optionally a message queue, a deadline).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "clock/Waiter.h"
#include "waits/Handle.h"

namespace platform_impl {

// Guards the state of every waitable object and their waiter lists.
std::mutex& dispatchMutex();

class KernelObject {
  public:
    virtual ~KernelObject() = default;
    // Both under dispatchMutex().
    virtual bool signalled() const = 0;
    virtual void acquire() {}  // what a satisfied wait does to the object
    // Under dispatchMutex(): wakes every thread waiting on the object.
    void wakeWaiters();

    std::vector<Waiter*> waiters;
};

platform::HANDLE addHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookupHandle(platform::HANDLE handle);

// The objects of `count` handles; false when one of them names nothing.
bool lookupHandles(uint32_t count, const platform::HANDLE* handles,
                   std::vector<std::shared_ptr<KernelObject>>& objects);

template <typename T>
std::shared_ptr<T> lookupHandleAs(platform::HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}

// Something besides objects that a wait watches (a thread's message queue).
class WaitSource {
  public:
    virtual ~WaitSource() = default;
    // Asked each turn, without locks held; may do work (handle sent messages); true ends the wait.
    virtual bool ready() = 0;
    // From now on wake `waiter` when something comes; false when something already came.
    virtual bool arm(Waiter& waiter) = 0;
    virtual void disarm() = 0;
    // When ready() should be asked again without being woken (the next window timer).
    virtual std::optional<int64_t> wakeAt() { return std::nullopt; }
};

inline constexpr uint32_t kWaitTimedOut = 0xFFFFFFFEu;

// Index of the object that ended the wait (0 with waitAll), objects.size() when the source did,
// or kWaitTimedOut.
uint32_t waitCore(std::span<const std::shared_ptr<KernelObject>> objects, bool waitAll,
                  std::optional<int64_t> deadlineNs, WaitSource* source);

// Called on a thread made by CreateThread after its body returned and before its handle is
// signalled, so that a thread's windows and queue are gone once a wait on it returns.
void setThreadEndHook(void (*hook)());
void runThreadEndHook();

}  // namespace platform_impl
