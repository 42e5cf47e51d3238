/*
 * Posts to, reads and waits on the calling thread's message queue, and passes posts for other
 * processes' windows on to them. Both waiting calls go through waitCore with a source that tells
 * it whether the queue is ready: ReadSource takes a message out, InputSource just looks. A reader
 * handles sent messages before it retrieves a posted one, so a window procedure can run inside
 * GetMessage or PeekMessage. The first time a reader finds nothing to take, the process is noted
 * as idle for input.
 */
#include "messages/MessageQueue.h"

#include <vector>

#include "clock/Clock.h"
#include "messages/CrossProcess.h"
#include "messages/MessageNumbers.h"
#include "messages/ThreadQueue.h"
#include "messages/WindowTable.h"
#include "waits/KernelObject.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

namespace platform_impl {
namespace {

using namespace platform;

// GetMessage's wait: ready once a message passing the filter was taken.
class ReadSource : public WaitSource {
  public:
    ReadSource(ThreadQueue& queue, const Filter& filter, MSG* out)
        : queue_(queue), filter_(filter), out_(out) {}
    bool ready() override {
        // Read before the queue is examined and later given to arm. Taken afterwards, it could
        // already count a message that arrived in between, and the wait might sleep on it.
        seen_ = queue_.generation();
        serviceSends(queue_);
        return queue_.retrieve(out_, filter_, true);
    }
    bool arm(Waiter& waiter) override {
        noteInputIdle();
        return queue_.arm(waiter, QS_ALLINPUT, seen_);
    }
    void disarm() override { queue_.disarm(); }
    // The filter goes along so that a timer whose message this read would not accept does not set
    // the wake-up time.
    std::optional<int64_t> wakeAt() override { return queue_.nextTimerDue(&filter_); }

  private:
    ThreadQueue& queue_;
    const Filter& filter_;
    MSG* out_;
    uint64_t seen_ = 0;
};

// MsgWaitForMultipleObjects' wait on the queue: ready while messages of the mask are there.
class InputSource : public WaitSource {
  public:
    InputSource(ThreadQueue& queue, uint32_t mask) : queue_(queue), mask_(mask) {}
    bool ready() override {
        seen_ = queue_.generation();
        // Neither runs sent messages nor removes anything: the caller finds all of it still queued
        // when the wait returns.
        return queue_.hasInput(mask_);
    }
    bool arm(Waiter& waiter) override {
        noteInputIdle();
        return queue_.arm(waiter, mask_, seen_);
    }
    void disarm() override { queue_.disarm(); }
    std::optional<int64_t> wakeAt() override {
        // Without QS_TIMER in the mask a due timer must not end the wait, so no wake-up time is
        // given.
        return (mask_ & QS_TIMER) ? queue_.nextTimerDue(nullptr) : std::nullopt;
    }

  private:
    ThreadQueue& queue_;
    uint32_t mask_;
    uint64_t seen_ = 0;
};

// A window filter other than "all" and "thread messages only" must name one of the caller's windows.
bool validFilterWindow(HWND hwnd) {
    // Null and -1 name no window, so they skip the lookup, which would fail for them.
    if (!hwnd || hwnd == reinterpret_cast<HWND>(intptr_t(-1))) return true;
    auto w = lookupWindow(hwnd);
    return w && w->alive.load() && w->ownerTid == GetCurrentThreadId();
}

}  // namespace
}  // namespace platform_impl

namespace platform {

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (platform_impl::isRemote(hwnd)) return platform_impl::remotePost(hwnd, message, wParam, lParam);
    MSG msg{hwnd, message, wParam, lParam, tickCount()};
    if (!hwnd) return platform_impl::currentQueue().post(msg, nullptr);
    auto w = platform_impl::lookupWindow(hwnd);
    return w && w->queue->post(msg, w.get());
}

bool PostThreadMessage(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = platform_impl::queueOfThread(threadId);
    return queue && queue->post(MSG{nullptr, message, wParam, lParam, tickCount()}, nullptr);
}

void PostQuitMessage(int exitCode) {
    platform_impl::currentQueue().postQuit(exitCode);
}

int GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg || !platform_impl::validFilterWindow(hwnd)) return -1;
    platform_impl::Filter filter{hwnd, filterMin, filterMax};
    platform_impl::ReadSource source(platform_impl::currentQueue(), filter, msg);
    // With no handles and no deadline the source alone ends this wait, so msg has been filled by
    // the time it returns.
    platform_impl::waitCore({}, false, std::nullopt, &source);
    return msg->message == WM_QUIT ? 0 : 1;
}

bool PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT flags) {
    if (!msg || !platform_impl::validFilterWindow(hwnd)) return false;
    auto& queue = platform_impl::currentQueue();
    platform_impl::serviceSends(queue);
    const platform_impl::Filter filter{hwnd, filterMin, filterMax};
    if (queue.retrieve(msg, filter, (flags & PM_REMOVE) != 0)) return true;
    // Nothing here: what the thread's waits also watch (the session's signals) may bring some.
    if (platform_impl::currentWaiter()->serviceWatched()) {
        platform_impl::serviceSends(queue);
        if (queue.retrieve(msg, filter, (flags & PM_REMOVE) != 0)) return true;
    }
    // Reached when nothing matched the filter, so a narrow filter counts as idle even if other
    // messages are queued.
    platform_impl::noteInputIdle();
    return false;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    auto w = platform_impl::lookupWindow(msg->hwnd);
    // A procedure runs on its window's own thread; a message dispatched from another one is
    // dropped with 0.
    if (!w || !w->alive.load() || w->ownerTid != GetCurrentThreadId()) return 0;
    return platform_impl::callProcedure(*w, msg->message, msg->wParam, msg->lParam);
}

uint32_t MsgWaitForMultipleObjects(uint32_t count, const HANDLE* handles, uint32_t timeoutMs,
                                   uint32_t wakeMask) {
    // The queue takes one place beside the handles, so count must stay below the limit.
    if (count >= MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
    std::vector<std::shared_ptr<platform_impl::KernelObject>> objects;
    if (!platform_impl::lookupHandles(count, handles, objects)) return WAIT_FAILED;
    platform_impl::InputSource source(platform_impl::currentQueue(), wakeMask);
    uint32_t r = platform_impl::waitCore(objects, false, platform_impl::deadlineAfterMs(timeoutMs), &source);
    // The queue's index follows the handles: with two handles, r is 0 or 1 for a handle and 2 for
    // the queue.
    return r == platform_impl::kWaitTimedOut ? WAIT_TIMEOUT : WAIT_OBJECT_0 + r;
}

int queueEventFd() {
    return platform_impl::currentQueue().eventFd();
}

}  // namespace platform
