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
using UINT_PTR = uint64_t;
using LONG_PTR = int64_t;

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A message as a queue hands it out; time is the tick count when it was posted.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0;
};

inline constexpr LPARAM MAKELPARAM(uint32_t low, uint32_t high) {
    return LPARAM(uint32_t((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
inline constexpr uint32_t LOWORD(uint64_t value) {
    return uint32_t(value & 0xFFFF);
}
inline constexpr uint32_t HIWORD(uint64_t value) {
    return uint32_t((value >> 16) & 0xFFFF);
}

// Posts a message to a window's queue; false for a window that is gone. To another process's
// window it waits for that process to queue it (its receiver thread answers at once; false
// within 2 s for a process that does not).
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
