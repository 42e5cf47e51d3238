#pragma once
// A nested message loop, as a modal dialog or message box runs it: it reads and dispatches the
// calling thread's messages (posted, sent and timers) until endModalLoop is called for its window
// (from any thread), the window is destroyed, or WM_QUIT comes (which it posts again so that the
// outer loop ends too).

#include "messages/WindowTypes.h"

namespace platform {

// Runs the loop for a window of the calling thread; the value given to endModalLoop, or -1.
LRESULT runModalLoop(HWND hwnd);
// Ends the innermost loop running for the window; false when none runs.
bool endModalLoop(HWND hwnd, LRESULT result);

}  // namespace platform
