#pragma once
// A handle to a started program, as the process handle a start hands back when asked to keep
// it: waitable like every handle (WaitForSingleObject, MsgWaitForMultipleObjects), with the exit
// code and the process id. Closing it never stops the program; whether handles are open or not,
// the platform collects every program it started once it ends.

#include <sys/types.h>

#include <cstdint>

#include "waits/Handle.h"

namespace platform {

class ProcessHandle {
  public:
    ProcessHandle() = default;  // names nothing
    // Takes over one handle to a process object.
    explicit ProcessHandle(HANDLE handle) : handle_(handle) {}

    explicit operator bool() const { return static_cast<bool>(handle_); }
    HANDLE get() const { return handle_.get(); }
    // Gives up the handle to the caller, who then closes it with CloseHandle.
    HANDLE release() { return handle_.release(); }
    // Closes the handle; the program runs on.
    void close() { handle_.reset(); }

    // WAIT_OBJECT_0 once the program has ended, WAIT_TIMEOUT, or WAIT_FAILED for an empty
    // handle. Timeouts follow the process clock, as every wait's.
    uint32_t wait(uint32_t timeoutMs) const;
    // STILL_ACTIVE (259) while it runs, then its exit status, or 128 + the signal that ended it
    // (0xFFFFFFFF when a wait of someone else in the process took its status first, and for an
    // empty handle).
    uint32_t exitCode() const;
    // Its process id (0 for an empty handle). Only while the program runs or this handle is open
    // is the number sure to name it; pidfd() is the safe way to signal or watch it.
    pid_t pid() const;
    // A pidfd of the program, readable once it has ended (poll it from another loop, or signal
    // the program with pidfd_send_signal); owned by the process object and valid while this
    // handle is open; -1 for an empty handle or when none could be opened.
    int pidfd() const;

  private:
    UniqueHandle handle_;
};

// The process id behind a process handle; 0 for a handle that is not a process's.
uint32_t GetProcessId(HANDLE process);

}  // namespace platform
