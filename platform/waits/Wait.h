#pragma once
// Waiting on handles with a timeout in milliseconds on the process clock (Clock.h), so that a
// test's manual clock ends the timeouts.

#include <cstdint>

#include "waits/Handle.h"

namespace platform {

inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;
inline constexpr uint32_t WAIT_OBJECT_0 = 0;
inline constexpr uint32_t WAIT_TIMEOUT = 258;
inline constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr uint32_t MAXIMUM_WAIT_OBJECTS = 64;

// WAIT_OBJECT_0 when signalled (an auto-reset event is reset by the wait that takes it),
// WAIT_TIMEOUT, or WAIT_FAILED for an unknown handle.
uint32_t WaitForSingleObject(HANDLE handle, uint32_t timeoutMs);
// Any: WAIT_OBJECT_0 + the index of the first signalled handle. All: WAIT_OBJECT_0 once every
// handle is signalled at one moment, all taken together.
uint32_t WaitForMultipleObjects(uint32_t count, const HANDLE* handles, bool waitAll, uint32_t timeoutMs);

}  // namespace platform
