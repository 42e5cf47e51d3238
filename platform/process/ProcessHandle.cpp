/*
 * Answers questions about a started program by looking up the process object behind its handle,
 * with a fixed fallback value when the lookup finds none.
 */
#include "process/ProcessHandle.h"

#include "process/ChildReaper.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

namespace platform {

using platform_impl::lookupHandleAs;
using platform_impl::ProcessObject;

uint32_t ProcessHandle::wait(uint32_t timeoutMs) const {
    return handle_ ? WaitForSingleObject(handle_.get(), timeoutMs) : WAIT_FAILED;
}

uint32_t ProcessHandle::exitCode() const {
    auto object = lookupHandleAs<ProcessObject>(handle_.get());
    if (!object) return 0xFFFFFFFFu;
    // The reaper thread writes the exit code under this same mutex; pid and pidfd are const
    // members and are read without it.
    std::lock_guard lock(platform_impl::dispatchMutex());
    return object->exitCode;
}

pid_t ProcessHandle::pid() const {
    auto object = lookupHandleAs<ProcessObject>(handle_.get());
    return object ? object->pid : 0;
}

int ProcessHandle::pidfd() const {
    auto object = lookupHandleAs<ProcessObject>(handle_.get());
    return object ? object->pidfd : -1;
}

uint32_t GetProcessId(HANDLE process) {
    auto object = lookupHandleAs<ProcessObject>(process);
    return object ? uint32_t(object->pid) : 0;
}

}  // namespace platform
