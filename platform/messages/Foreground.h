#pragma once
// Bringing a window to the front. Only the owner's UI layer can raise its window, so the request
// goes to the process that owns it, which hands it to the handler its UI layer installed. Without
// one (headless) the request is only recorded.

#include <functional>

#include "messages/WindowTypes.h"

namespace platform {

// False for a window that is gone (or whose process does not answer).
bool SetForegroundWindow(HWND hwnd);

// The UI layer's way of raising a window of this process. It is called on the thread that asked
// or, for a request from another process, on the receiver thread: it must hand the work to its
// own thread and never wait for it. An empty handler goes back to recording. Returns the previous one.
using ForegroundHandler = std::function<void(HWND)>;
ForegroundHandler setForegroundHandler(ForegroundHandler handler);

// The last window of this process whose bringing to the front was asked for (null for none).
HWND lastForegroundRequest();

}  // namespace platform
