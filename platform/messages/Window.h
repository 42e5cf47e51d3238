#pragma once
// Windows of the message core: a window procedure run on the thread that created the window,
// a parent (children live on their parent's thread and go with it), a class name and caption
// to be found by, a rectangle, visible and enabled states, and the native window id a UI layer
// may attach (a video sink draws into it). Handles are never reused, so a stale one only fails.
// A window whose thread ends is destroyed with it (without further calls of its procedure).
// A handle is valid in every process of the user: what IsWindow, GetParent, the visible and
// enabled states, the rectangles, the caption (at most 255 bytes), the class name and the native
// id say of another process's window comes from its owner; the calls that change a window work
// only in its own process.

#include <cstdint>

#include "messages/WindowTypes.h"

namespace platform {

inline constexpr uint32_t WS_POPUP = 0x80000000u;
inline constexpr uint32_t WS_CHILD = 0x40000000u;
inline constexpr uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr uint32_t WS_DISABLED = 0x08000000u;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_USERDATA = -21;

// What WM_CREATE's lParam points to.
struct CREATESTRUCT {
    LPARAM createParams;
    HWND parent;
    const char* className;
    const char* caption;
    uint32_t style;
    RECT rect;
};

// Creates a window owned by the calling thread and sends it WM_CREATE; a WM_CREATE answer of -1
// destroys it again and gives null. Null also for a null procedure or a parent that is gone or
// belongs to another thread. `rect` is in the parent's coordinates.
HWND CreateWindow(const char* className, const char* caption, uint32_t style, const RECT& rect, HWND parent,
                  WNDPROC proc, LPARAM createParam = 0);
// Owner thread only: sends WM_DESTROY, destroys the children, sends WM_NCDESTROY; then the
// window's timers and queued messages are gone and the handle names nothing.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// The newest top-level window (hidden ones too) of any process of the user whose class and
// caption equal the given ones, ignoring case; a null name matches any. (Of another process's
// windows at most 255 bytes of each name are compared.)
HWND FindWindow(const char* className, const char* caption);
// Calls `proc` for every top-level window of every process of the user, newest first, until it
// returns false (then false).
using WNDENUMPROC = bool (*)(HWND, LPARAM);
bool EnumWindows(WNDENUMPROC proc, LPARAM lParam);
HWND GetParent(HWND hwnd);
// The owning thread's id (0 for no window); the process id through processId when not null.
uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* processId);

// Returns whether the window was visible before; sends WM_SHOWWINDOW when that changes.
bool ShowWindow(HWND hwnd, int command);
bool IsWindowVisible(HWND hwnd);
// Returns whether the window was disabled before; sends WM_ENABLE when that changes.
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);
// The client area: (0, 0, width, height). GetWindowRect: the rectangle in the parent's coordinates.
bool GetClientRect(HWND hwnd, RECT* rect);
bool GetWindowRect(HWND hwnd, RECT* rect);
// Sends WM_MOVE and WM_SIZE (SIZE_RESTORED) for what changed.
bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height);

// Stores the caption, then sends WM_SETTEXT (lParam: the text) so a UI layer can show it.
bool SetWindowText(HWND hwnd, const char* text);
// Copies at most size - 1 bytes and a NUL; returns the bytes copied (0 for no window).
int GetWindowText(HWND hwnd, char* buffer, int size);
int GetClassName(HWND hwnd, char* buffer, int size);

// GWLP_WNDPROC (subclassing: the old procedure is returned) and GWLP_USERDATA; 0 otherwise.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// What a procedure does with a message it does not handle: WM_CLOSE destroys the window,
// everything else gives 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The id of the native window (an X11 window) that a UI layer made for this window; 0 for none.
bool setNativeWindowId(HWND hwnd, uint64_t id);
uint64_t nativeWindowId(HWND hwnd);

}  // namespace platform
