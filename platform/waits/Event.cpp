/*
 * Builds events on the shared kernel objects. A handle is resolved first, then the state changes
 * under dispatchMutex(); setting it wakes the waiters, which test the state again in waitCore().
 */
#include "waits/Event.h"

#include "waits/KernelObject.h"

namespace platform_impl {
namespace {

class EventObject : public KernelObject {
  public:
    EventObject(bool manualReset, bool state) : manualReset_(manualReset), state_(state) {}
    bool signalled() const override { return state_; }
    void acquire() override {
        // When two threads wait on one auto-reset event, both wake, but the first to get the lock
        // clears the state and the other goes on waiting.
        if (!manualReset_) state_ = false;
    }
    void set(bool state) {
        state_ = state;
        if (state) wakeWaiters();
    }

  private:
    bool manualReset_;
    bool state_;
};

bool setState(platform::HANDLE handle, bool state) {
    // Null for a thread's handle as well as for an unknown one.
    auto event = lookupHandleAs<EventObject>(handle);
    if (!event) return false;
    std::lock_guard lock(dispatchMutex());
    event->set(state);
    return true;
}

}  // namespace
}  // namespace platform_impl

namespace platform {

HANDLE CreateEvent(bool manualReset, bool initialState) {
    return platform_impl::addHandle(std::make_shared<platform_impl::EventObject>(manualReset, initialState));
}

bool SetEvent(HANDLE event) {
    return platform_impl::setState(event, true);
}

bool ResetEvent(HANDLE event) {
    return platform_impl::setState(event, false);
}

}  // namespace platform
