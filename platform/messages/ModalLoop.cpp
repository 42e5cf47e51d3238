/*
 * Runs a nested message loop whose state is a ModalFrame on this stack, pushed on the thread's
 * queue so that endModalLoop can reach it. Each way out of the loop must therefore pass popModal
 * before the function returns.
 */
#include "messages/ModalLoop.h"

#include "messages/MessageNumbers.h"
#include "messages/MessageQueue.h"
#include "messages/ThreadQueue.h"
#include "messages/WindowTable.h"
#include "waits/Thread.h"

namespace platform {

LRESULT runModalLoop(HWND hwnd) {
    auto w = platform_impl::lookupWindow(hwnd);
    if (!w || !w->alive.load() || w->ownerTid != GetCurrentThreadId()) return -1;
    auto& queue = platform_impl::currentQueue();
    platform_impl::ModalFrame frame{w->id};
    queue.pushModal(&frame);
    LRESULT result = -1;
    for (;;) {
        // Checked before the window's life, so a result set just before the window was destroyed
        // is still returned, not -1.
        if (queue.modalEnded(frame)) {
            result = frame.result;
            break;
        }
        if (!w->alive.load()) break;
        MSG msg;
        int got = GetMessage(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(int(msg.wParam));  // the outer loop must end too
            break;
        }
        if (got > 0) DispatchMessage(&msg);
    }
    queue.popModal(&frame);
    return result;
}

bool endModalLoop(HWND hwnd, LRESULT result) {
    auto w = platform_impl::lookupWindow(hwnd);
    // The result is stored before the wake-up is posted, so the woken loop finds it.
    if (!w || !w->queue->endModal(w->id, result)) return false;
    // From another thread the loop may be waiting: a message wakes it.
    if (w->ownerTid != GetCurrentThreadId()) PostMessage(hwnd, WM_NULL, 0, 0);
    return true;
}

}  // namespace platform
