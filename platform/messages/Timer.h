#pragma once
// Window timers. WM_TIMER (wParam: the id) is made when the owner's queue is read and a timer is
// due, so at most one is ever pending per timer and a late reader gets one, never a backlog;
// the next one is due a period after the one handed out. Timers follow the process clock.

#include <cstdint>

#include "messages/WindowTypes.h"

namespace platform {

inline constexpr uint32_t USER_TIMER_MINIMUM = 10;
inline constexpr uint32_t USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Sets or replaces the timer `id` of the window (periods are held to 10 ms .. 0x7FFFFFFF ms);
// returns id, or 0 for a window that is gone or an id of 0.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, uint32_t elapseMs);
bool KillTimer(HWND hwnd, UINT_PTR id);

}  // namespace platform
