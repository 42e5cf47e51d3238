#pragma once
// Threads with a waitable handle, signalled once the thread has ended (its windows and message
// queue already gone). Closing the handle never stops the thread; every handle is closed by its
// own holder.

#include <cstdint>
#include <functional>

#include "waits/Handle.h"

namespace platform {

inline constexpr uint32_t STILL_ACTIVE = 259;

// Starts `body` at once; its return value is the thread's exit code. threadId may be null.
HANDLE CreateThread(std::function<uint32_t()> body, uint32_t* threadId = nullptr);
// STILL_ACTIVE while the thread runs; false for a handle that is not a thread's.
bool GetExitCodeThread(HANDLE thread, uint32_t* exitCode);
// The calling thread's system-wide id.
uint32_t GetCurrentThreadId();

}  // namespace platform
