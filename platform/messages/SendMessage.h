#pragma once
// Sent messages. To a window of the calling thread: a direct call of its procedure. To another
// thread's window, in this process or another: the caller blocks until the procedure has run
// there and gives its result; meanwhile it handles the messages other threads and processes send
// to its own windows, in the order they came (nothing else: no posted message, no timer), so two
// threads that send to each other never deadlock. A send to a window, thread or process that is
// gone, or that ends before answering, fails with 0 (at once; a process that ends within 1 s).
// Only integer messages leave their process: those whose parameters point into the sender's
// memory (WM_CREATE, WM_SETTEXT, WM_GETTEXT, WM_COPYDATA, WM_NOTIFY) fail for another
// process's window, as do posts of them.

#include <cstdint>

#include "messages/WindowTypes.h"
#include "waits/Handle.h"

namespace platform {

inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessage, but tells a failure (false) from an answer of 0: true with *result set.
bool SendMessageEx(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// As SendMessage, but gives up after timeoutMs (the late answer is dropped). SMTO_BLOCK: the
// caller handles no sent messages while it waits. True with *result set when answered in time.
bool SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, uint32_t timeoutMs,
                        LRESULT* result);

// Whether the calling thread is now handling a message sent from another thread.
bool InSendMessage();
// Answers the sent message being handled now, so its sender goes on; the procedure's own return
// value is then dropped. False when there is nothing to answer.
bool ReplyMessage(LRESULT result);

// Waits for the handles (any of them) while handling the messages other threads send to the
// calling thread's windows (a thread that joins a worker that may send to it waits this way):
// WAIT_OBJECT_0 + i, WAIT_TIMEOUT or WAIT_FAILED.
uint32_t waitServicingSends(uint32_t count, const HANDLE* handles, uint32_t timeoutMs);

}  // namespace platform
