#pragma once
// Waiting until a started program is ready for input: its first thread that reads messages has
// waited for input on an empty queue (GetMessage or MsgWaitForMultipleObjects blocking, or
// PeekMessage finding nothing). Once that happened it stays so for the program's life.

#include <cstdint>

#include "waits/Wait.h"

namespace platform {

// 0 once the process is idle for input; WAIT_TIMEOUT after timeoutMs (the process clock);
// WAIT_FAILED when the process has ended first (or never was).
uint32_t WaitForInputIdle(uint32_t processId, uint32_t timeoutMs);

}  // namespace platform
