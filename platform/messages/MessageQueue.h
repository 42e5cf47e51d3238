#pragma once
// One message queue per thread, made when the thread first creates a window or reads messages.
// Reading a queue first handles the messages other threads sent to it (SendMessage.h), then
// hands out posted messages in the order they came, then WM_QUIT, then WM_TIMER of due timers.

#include <cstdint>

#include "messages/WindowTypes.h"
#include "waits/Handle.h"

namespace platform {

inline constexpr UINT PM_NOREMOVE = 0x0;
inline constexpr UINT PM_REMOVE = 0x1;

inline constexpr uint32_t QS_TIMER = 0x0010;
inline constexpr uint32_t QS_POSTMESSAGE = 0x0008;
inline constexpr uint32_t QS_SENDMESSAGE = 0x0040;
inline constexpr uint32_t QS_ALLINPUT = 0x04FF;

// PostMessage is declared with the handle types (WindowTypes.h). A null window posts to the
// calling thread's queue.

// Posts a message without a window to a thread's queue; false when that thread has no queue.
bool PostThreadMessage(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Makes the calling thread's queue hand out WM_QUIT (wParam: the code) once no posted message is left.
void PostQuitMessage(int exitCode);

// Filters: hwnd null takes every message of the thread, (HWND)-1 only those without a window;
// min and max both 0 take every number, else min..max. WM_QUIT passes every filter.
// GetMessage waits for a message: 0 for WM_QUIT, -1 for a window that is not the caller's, 1 otherwise.
int GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// Does not wait: false when nothing matches. flags PM_REMOVE or PM_NOREMOVE.
bool PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT flags);
// Calls the window's procedure; 0 for a message without a window or a window that is gone.
LRESULT DispatchMessage(const MSG* msg);

// Waits for the handles (any of them) or for messages of the kinds in wakeMask (QS_*) in the
// calling thread's queue: WAIT_OBJECT_0 + i for handle i, WAIT_OBJECT_0 + count for the queue,
// WAIT_TIMEOUT, or WAIT_FAILED. count may be 0. The queue's messages are left for the caller.
uint32_t MsgWaitForMultipleObjects(uint32_t count, const HANDLE* handles, uint32_t timeoutMs,
                                   uint32_t wakeMask);

// A descriptor that another event loop (a UI toolkit, a GLib main loop) can poll: readable when
// the calling thread's queue holds something to hand out (posted or sent messages, WM_QUIT, a
// due timer). When it is readable, read the queue with PeekMessage(PM_REMOVE) until it gives
// false, which makes it unreadable again until something comes (a loop that reads only part
// finds it still readable). Owned by the queue.
int queueEventFd();

}  // namespace platform
