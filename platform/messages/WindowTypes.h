#pragma once
// The window-message vocabulary shared by every library of the process: handles and the
// parameter types, with the sizes they have on 64-bit Windows.

#include <cstdint>

namespace platform {

// A window handle names a window object of the message core by number; it is never
// dereferenced, so a stale handle is harmless and simply fails.
struct HWND__;
using HWND = HWND__*;

using UINT = uint32_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Posts a message to a window's queue; never blocks; false for a window that is gone.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
