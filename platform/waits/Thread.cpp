/*
 * Runs a function on a std::thread whose end can be waited for through a handle. The new thread
 * reports its id, runs the body and the end hook, and only then publishes its exit code and wakes
 * the waiters under dispatchMutex(). The handles and the running thread share the object, so
 * closing the handles early leaves it alive until the thread lets go.
 */
#include "waits/Thread.h"

#include <unistd.h>

#include <future>
#include <thread>

#include "waits/KernelObject.h"

namespace platform_impl {
namespace {

class ThreadObject : public KernelObject {
  public:
    ~ThreadObject() override {
        // Not joinable when the std::thread could not be started.
        if (!thread.joinable()) return;
        // The thread itself drops the last reference when every handle was closed before it ended.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();  // it has finished its body: only its return is left
    }
    bool signalled() const override { return finished; }

    std::thread thread;
    bool finished = false;  // under dispatchMutex()
    uint32_t exitCode = platform::STILL_ACTIVE;
};

}  // namespace
}  // namespace platform_impl

namespace platform {

HANDLE CreateThread(std::function<uint32_t()> body, uint32_t* threadId) {
    using platform_impl::ThreadObject;
    if (!body) return nullptr;
    auto object = std::make_shared<ThreadObject>();
    std::promise<uint32_t> started;
    auto id = started.get_future();
    try {
        object->thread =
            std::thread([self = object, body = std::move(body), started = std::move(started)]() mutable {
                started.set_value(GetCurrentThreadId());
                uint32_t code = body();
                platform_impl::runThreadEndHook();
                {
                    std::lock_guard lock(platform_impl::dispatchMutex());
                    self->exitCode = code;
                    self->finished = true;
                    self->wakeWaiters();
                }
                // Dropped after dispatchMutex() is released; if this is the last reference, the
                // destructor runs on this very thread and detaches it.
                self.reset();
            });
    } catch (const std::system_error&) {
        return nullptr;
    }
    // Blocks until the new thread has stored its id, so threadId is filled in before the handle is
    // returned.
    uint32_t tid = id.get();
    if (threadId) *threadId = tid;
    return platform_impl::addHandle(std::move(object));
}

bool GetExitCodeThread(HANDLE thread, uint32_t* exitCode) {
    auto object = platform_impl::lookupHandleAs<platform_impl::ThreadObject>(thread);
    if (!object || !exitCode) return false;
    std::lock_guard lock(platform_impl::dispatchMutex());
    *exitCode = object->exitCode;
    return true;
}

uint32_t GetCurrentThreadId() {
    thread_local const uint32_t id = static_cast<uint32_t>(gettid());  // asked on every dispatch
    return id;
}

}  // namespace platform
