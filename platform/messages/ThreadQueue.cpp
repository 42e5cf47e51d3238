/*
 * Holds what is waiting for one thread: posted messages, sends from other threads, timers, a quit
 * request and the modal loops running. Other threads add input under the queue's mutex, which
 * raises the generation, makes a pollable descriptor readable and wakes the owner if it is blocked
 * on that kind. The owner reads the generation, looks for input with nextSent() or retrieve(), and
 * passes the number it read to arm() before it blocks, so nothing that arrives in between is lost.
 * A thread-local slot owns the queue and ends it with the thread, while a registry finds queues by
 * thread id.
 */
#include "messages/ThreadQueue.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include "clock/Clock.h"
#include "clock/ManualClockState.h"
#include "clock/Waiter.h"
#include "messages/MessageNumbers.h"
#include "messages/MessageQueue.h"
#include "messages/WindowTable.h"
#include "waits/KernelObject.h"
#include "waits/Thread.h"

namespace platform_impl {

using namespace platform;

// The outcome is set under the lock, but the wake and the callback come after it is released, so
// neither runs with the record locked. The weak pointer is turned into a shared one first, which
// keeps the waiter in being for wake() even if the sender's thread is ending.
void SendRecord::complete(bool delivered, LRESULT result) {
    std::shared_ptr<Waiter> sender;
    {
        std::lock_guard lock(mutex_);
        if (done_) return;
        done_ = true;
        delivered_ = delivered;
        result_ = result;
        sender = sender_.lock();
    }
    if (sender) sender->wake();
    if (answer_) answer_(delivered, result);
}

bool SendRecord::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

bool SendRecord::delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

LRESULT SendRecord::result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

// Both bounds 0 means every message; otherwise the range includes its ends: 256 to 264 takes 264
// but not 265. A min of 256 with max left at 0 takes nothing.
bool Filter::matches(HWND h, UINT message) const {
    if (hwnd == reinterpret_cast<HWND>(intptr_t(-1))) {
        if (h) return false;
    } else if (hwnd && h != hwnd) {
        return false;
    }
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

// The epoll descriptor watches the other two and is what eventFd() hands out, so a caller polls
// one descriptor for both messages and timers. A descriptor that could not be made stays negative,
// and later uses test for that.
ThreadQueue::ThreadQueue(uint32_t tid)
    : tid_(tid),
      eventFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      timerFd_(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)),
      epollFd_(epoll_create1(EPOLL_CLOEXEC)) {
    for (int fd : {eventFd_, timerFd_}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (fd >= 0 && epollFd_ >= 0) epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    }
}

ThreadQueue::~ThreadQueue() {
    for (int fd : {epollFd_, eventFd_, timerFd_})
        if (fd >= 0) close(fd);
}

// signalled_ mirrors the event descriptor, so several posts in a row cost one write. It must
// change together with the descriptor, or a wake is lost or a poll spins.
void ThreadQueue::signalLocked() {
    if (signalled_) return;
    signalled_ = true;
    uint64_t one = 1;
    if (eventFd_ >= 0) (void)!write(eventFd_, &one, sizeof one);
}

void ThreadQueue::wakeOwnerLocked(uint32_t kind) {
    if (owner_ && (wakeMask_ & kind)) {
        owner_->wake();
        wakeMask_ = 0;  // once is enough until the owner blocks again
    }
}

// A pending quit counts as a posted message, and a timer counts from the moment it falls due.
bool ThreadQueue::hasInputLocked(uint32_t mask, int64_t now) const {
    if ((mask & QS_POSTMESSAGE) && (!posted_.empty() || quit_)) return true;
    if ((mask & QS_SENDMESSAGE) && !sent_.empty()) return true;
    if (mask & QS_TIMER)
        for (const auto& t : timers_)
            if (t.dueNs <= now) return true;
    return false;
}

// Makes the event descriptor readable when something is there to hand out and, after a read
// that found nothing (`foundNothing`), unreadable again; draining it only then spares two system
// calls per message to a loop that keeps up. Keeps its timer armed for the next timer that is not
// yet due (real clock only).
void ThreadQueue::updateLocked(bool foundNothing) {
    int64_t now = nowNs();
    if (hasInputLocked(QS_ALLINPUT, now)) {
        signalLocked();
    } else if (signalled_ && foundNothing) {
        uint64_t value;  // one read takes an eventfd's whole count
        if (eventFd_ >= 0) (void)!read(eventFd_, &value, sizeof value);
        signalled_ = false;
    }
    std::optional<int64_t> next;
    // Timers already due are left out because the event descriptor reports them. Under a manual
    // clock none is armed, since the kernel's timer would follow real time; refresh() brings the
    // state up to date instead.
    if (!manual::installed())
        for (const auto& t : timers_)
            if (t.dueNs > now && (!next || t.dueNs < *next)) next = t.dueNs;
    // The timer descriptor is not read anywhere. Once its time has passed, next no longer equals
    // armedTimerNs_, and setting it again clears its readiness.
    if (next == armedTimerNs_ || timerFd_ < 0) return;
    itimerspec at{};
    // Splits nanoseconds into seconds and a rest: 2500000000 becomes 2 s and 500000000 ns. With no
    // next timer the value stays zero, which disarms the descriptor.
    if (next) {
        at.it_value.tv_sec = *next / 1000000000;
        at.it_value.tv_nsec = *next % 1000000000;
    }
    timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &at, nullptr);
    armedTimerNs_ = next;
}

bool ThreadQueue::post(const MSG& msg, const Window* window) {
    std::lock_guard lock(mutex_);
    // alive is tested under the lock that windowGone() holds while it clears it and removes the
    // window's messages, so none can slip in after that removal.
    if (dead_ || (window && !window->alive.load())) return false;
    posted_.push_back(msg);
    ++generation_;
    signalLocked();
    wakeOwnerLocked(QS_POSTMESSAGE);
    return true;
}

bool ThreadQueue::send(const std::shared_ptr<SendRecord>& record) {
    std::lock_guard lock(mutex_);
    if (dead_) return false;
    // The window is not checked here; handleSent() does that when the record is taken out.
    sent_.push_back(record);
    ++generation_;
    signalLocked();
    wakeOwnerLocked(QS_SENDMESSAGE);
    return true;
}

bool ThreadQueue::setTimer(const Window& window, UINT_PTR id, uint32_t periodMs) {
    std::lock_guard lock(mutex_);
    if (dead_ || !window.alive.load()) return false;
    // Widened before multiplying: 5000 ms is 5000000000 ns, more than 32 bits hold.
    int64_t due = nowNs() + int64_t(periodMs) * 1000000;
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.window == window.id && t.id == id; });
    // The same window and id replace the running timer and start its period afresh, so there is at
    // most one timer per pair.
    if (it != timers_.end()) {
        it->periodMs = periodMs;
        it->dueNs = due;
    } else {
        timers_.push_back({window.id, id, periodMs, due});
    }
    ++generation_;
    updateLocked();
    wakeOwnerLocked(QS_TIMER | QS_POSTMESSAGE);  // a blocked owner must look at the new due time
    return true;
}

bool ThreadQueue::killTimer(uint64_t window, UINT_PTR id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    updateLocked();
    return true;
}

// Queued sends to the window are left in place: handleSent() finds it no longer alive and fails
// them.
void ThreadQueue::windowGone(Window& window) {
    std::lock_guard lock(mutex_);
    window.alive = false;
    HWND hwnd = handleOf(window.id);
    std::erase_if(posted_, [&](const MSG& m) { return m.hwnd == hwnd; });
    std::erase_if(timers_, [&](const Timer& t) { return t.window == window.id; });
    updateLocked();
}

void ThreadQueue::refresh() {
    std::lock_guard lock(mutex_);
    updateLocked();
}

void ThreadQueue::pushModal(ModalFrame* frame) {
    std::lock_guard lock(mutex_);
    // The queue keeps just the pointer, so the frame must stay in place until popModal().
    modal_.push_back(frame);
}

void ThreadQueue::popModal(ModalFrame* frame) {
    std::lock_guard lock(mutex_);
    std::erase(modal_, frame);
}

bool ThreadQueue::modalEnded(const ModalFrame& frame) {
    std::lock_guard lock(mutex_);
    return frame.ended;
}

// Searches from the innermost loop and passes over those already ended: with two loops for the
// same window, a first call ends the inner one and a second the outer one.
bool ThreadQueue::endModal(uint64_t window, LRESULT result) {
    std::lock_guard lock(mutex_);
    for (auto it = modal_.rbegin(); it != modal_.rend(); ++it) {
        if ((*it)->window != window || (*it)->ended) continue;
        (*it)->ended = true;
        (*it)->result = result;
        return true;
    }
    return false;
}

std::shared_ptr<SendRecord> ThreadQueue::nextSent() {
    std::lock_guard lock(mutex_);
    if (sent_.empty()) return nullptr;
    // Taken out of the queue before the procedure runs, and the lock is released on return, so the
    // procedure can post or send without blocking on it.
    auto record = std::move(sent_.front());
    sent_.pop_front();
    updateLocked();
    return record;
}

// Posted messages come first in arrival order, then a quit, then the timer longest overdue. Sent
// messages are not looked at here. With remove false the message stays and the same call finds it
// again.
bool ThreadQueue::retrieve(MSG* out, const Filter& filter, bool remove) {
    std::lock_guard lock(mutex_);
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (!filter.matches(it->hwnd, it->message)) continue;
        *out = *it;
        if (remove) {
            posted_.erase(it);
            updateLocked();
        }
        return true;
    }
    // A quit is handed out whatever the filter says, but after every posted message that matches
    // it.
    if (quit_) {
        *out = MSG{nullptr, WM_QUIT, WPARAM(int64_t(quitCode_)), 0, tickCount()};
        if (remove) {
            quit_ = false;
            updateLocked();
        }
        return true;
    }
    int64_t now = nowNs();
    Timer* due = nullptr;
    for (auto& t : timers_)
        if (t.dueNs <= now && filter.matches(handleOf(t.window), WM_TIMER) && (!due || t.dueNs < due->dueNs))
            due = &t;
    if (due) {
        *out = MSG{handleOf(due->window), WM_TIMER, due->id, 0, tickCount()};
        if (remove) {
            // Keep the timer's rhythm, but never owe it more than the one handed out now.
            int64_t period = int64_t(due->periodMs) * 1000000;
            // With a period of 100 ms and a due time of 1000, a read at 1030 sets 1100, which
            // keeps the rhythm. A read at 1250 would also give 1100, already past, so the next is
            // 1350 and the missed ticks are dropped.
            due->dueNs += period;
            if (due->dueNs <= now) due->dueNs = now + period;
        }
    }
    // Input that the filter passed over still counts in updateLocked(), so the descriptor stays
    // readable for it.
    updateLocked(!due);
    return due != nullptr;
}

bool ThreadQueue::hasInput(uint32_t mask) {
    std::lock_guard lock(mutex_);
    return hasInputLocked(mask, nowNs());
}

uint64_t ThreadQueue::generation() {
    std::lock_guard lock(mutex_);
    return generation_;
}

bool ThreadQueue::arm(Waiter& waiter, uint32_t mask, uint64_t seen) {
    std::lock_guard lock(mutex_);
    // Comparing and setting the owner under one lock leaves no gap: an arrival either changed the
    // number before, and the caller must look again, or finds the owner set and wakes it.
    if (generation_ != seen) return false;
    owner_ = &waiter;
    wakeMask_ = mask;
    return true;
}

// Has to run before the waiter goes away, because the queue holds a plain pointer to it.
void ThreadQueue::disarm() {
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
    wakeMask_ = 0;
}

std::optional<int64_t> ThreadQueue::nextTimerDue(const Filter* filter) {
    std::lock_guard lock(mutex_);
    std::optional<int64_t> next;
    for (const auto& t : timers_)
        if ((!filter || filter->matches(handleOf(t.window), WM_TIMER)) && (!next || t.dueNs < *next))
            next = t.dueNs;
    return next;
}

// A second call replaces the exit code. The owner makes this call itself, so it is not blocked and
// needs no wake.
void ThreadQueue::postQuit(int exitCode) {
    std::lock_guard lock(mutex_);
    quit_ = true;
    quitCode_ = exitCode;
    ++generation_;
    signalLocked();
}

// dead_ is set in the same locked step that takes the pending sends, so a later send() is refused
// and none is left without an outcome. They are completed after the lock is released, since that
// wakes senders and runs callbacks.
void ThreadQueue::end() {
    std::deque<std::shared_ptr<SendRecord>> pending;
    {
        std::lock_guard lock(mutex_);
        dead_ = true;
        pending.swap(sent_);
        posted_.clear();
        timers_.clear();
        quit_ = false;
        updateLocked();
    }
    for (auto& record : pending)
        record->complete(false, 0);
}

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::shared_ptr<ThreadQueue>> queues;
};

// Never destroyed, so threads that end while the process shuts down can still use it.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// The thread's queue; ended with the thread (or earlier, by CreateThread's end hook).
struct Slot {
    std::shared_ptr<ThreadQueue> queue;
    ~Slot() { endThread(); }
    void endThread() {
        if (!queue) return;
        // Emptying the slot first makes a second call return at once, as when the end hook has run
        // before the thread's destructors.
        auto q = std::move(queue);
        dropWindowsOfThread(q->tid());
        q->end();
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.queues.find(q->tid());
        // Erases just its own entry: the same thread id may by now stand for another queue.
        if (it != r.queues.end() && it->second == q) r.queues.erase(it);
    }
};

Slot& slot() {
    (void)currentWaiter();  // made first, so it outlives the queue at thread end
    thread_local Slot s;
    return s;
}

// Copies the queues so that the registry's lock is not held while each queue's own is taken; the
// shared pointers keep them valid meanwhile.
void refreshAll() {
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (auto& [tid, q] : r.queues)
            queues.push_back(q);
    }
    for (auto& q : queues)
        q->refresh();
}

void endCurrentThread() {
    slot().endThread();
}

// Runs while the program's globals are initialised, which installs both hooks without a call from
// elsewhere.
[[maybe_unused]] const bool hooksInstalled = [] {
    setClockChangeHook(&refreshAll);
    setThreadEndHook(&endCurrentThread);
    return true;
}();

}  // namespace

std::shared_ptr<ThreadQueue> currentQueueShared() {
    Slot& s = slot();
    // The slot belongs to this thread, so it needs no lock; the registry, which other threads
    // search, does.
    if (!s.queue) {
        s.queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.queues[s.queue->tid()] = s.queue;
    }
    return s.queue;
}

ThreadQueue& currentQueue() {
    return *currentQueueShared();
}

// Creates nothing, so it suits callers for whom a thread without a queue has nothing to service.
// The pointer holds until the thread's queue is ended.
ThreadQueue* currentQueueIfAny() {
    return slot().queue.get();
}

// The shared pointer stays usable after that thread ends; post() and send() then return false.
std::shared_ptr<ThreadQueue> queueOfThread(uint32_t tid) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.queues.find(tid);
    return it == r.queues.end() ? nullptr : it->second;
}

}  // namespace platform_impl
