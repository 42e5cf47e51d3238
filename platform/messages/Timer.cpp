/*
 * Sets and stops window timers by looking up the window behind the handle and passing the request
 * to its owner's queue; a handle not in this process's table fails.
 */
#include "messages/Timer.h"

#include <algorithm>

#include "messages/ThreadQueue.h"
#include "messages/WindowTable.h"

namespace platform {

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, uint32_t elapseMs) {
    auto w = platform_impl::lookupWindow(hwnd);
    if (!w || id == 0) return 0;
    uint32_t period = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    return w->queue->setTimer(*w, id, period) ? id : 0;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
    auto w = platform_impl::lookupWindow(hwnd);
    return w && w->queue->killTimer(w->id, id);
}

}  // namespace platform
