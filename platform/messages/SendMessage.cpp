/*
 * Delivers a message to a window's procedure and brings back its result. A send goes one of three
 * ways: to remoteSend() for another process's window, straight to the procedure for the caller's
 * own, or as a SendRecord into the owning thread's queue. That thread takes records out in
 * serviceSends(), runs the procedure and completes the record, which wakes the sender. The sender
 * blocks in waitCore() with a source that can service its own queue meanwhile, so procedures may
 * nest on a waiting thread. The queue's handling stack tracks that nesting for InSendMessage() and
 * ReplyMessage().
 */
#include "messages/SendMessage.h"

#include <vector>

#include "messages/CrossProcess.h"
#include "messages/MessageQueue.h"
#include "messages/ThreadQueue.h"
#include "messages/WindowTable.h"
#include "waits/KernelObject.h"
#include "waits/Thread.h"
#include "waits/Wait.h"

namespace platform_impl {

using namespace platform;

namespace {

void handleSent(ThreadQueue& queue, const std::shared_ptr<SendRecord>& record) {
    auto w = lookupWindow(record->hwnd);
    // The window may have been destroyed while the record was queued, so it is looked up again
    // here; the sender then gets its failure at once.
    if (!w || !w->alive.load() || w->ownerTid != queue.tid()) {
        record->complete(false, 0);
        return;
    }
    // A procedure that throws still answers its sender (with a failure), so the sender never hangs.
    struct Handling {
        ThreadQueue& queue;
        const std::shared_ptr<SendRecord>& record;
        Handling(ThreadQueue& q, const std::shared_ptr<SendRecord>& r) : queue(q), record(r) {
            queue.handling.push_back(r.get());
        }
        // After a normal return the record is already complete and this call is ignored; it counts
        // when the procedure throws. The pop makes the enclosing send the innermost again.
        ~Handling() {
            queue.handling.pop_back();
            record->complete(false, 0);
        }
    } handling(queue, record);
    // The procedure may itself send and wait, which can bring this thread back into handleSent()
    // for another record before this call returns.
    LRESULT result = callProcedure(*w, record->message, record->wParam, record->lParam);
    record->complete(true, result);
}

// The waits of a thread that services sends meanwhile: ready() handles them.
class ServiceSource : public WaitSource {
  public:
    explicit ServiceSource(bool service) : queue_(service ? currentQueueIfAny() : nullptr) {}
    bool ready() override {
        if (queue_) {
            // Read before servicing, so that a send arriving afterwards is noticed: if 7 is seen
            // here and a send makes it 8, arm() refuses to block on 7. Read after servicing, it
            // could hide a send that is still queued.
            seen_ = queue_->generation();
            serviceSends(*queue_);
        }
        // Handling sends does not end the wait by itself.
        return false;
    }
    bool arm(Waiter& waiter) override { return !queue_ || queue_->arm(waiter, QS_SENDMESSAGE, seen_); }
    void disarm() override {
        if (queue_) queue_->disarm();
    }

  private:
    ThreadQueue* queue_;  // null: the thread has no windows, so nothing can be sent to it
    uint64_t seen_ = 0;
};

// A send's wait: ready once the answer came.
class AnswerSource : public ServiceSource {
  public:
    AnswerSource(const std::shared_ptr<SendRecord>& record, bool service)
        : ServiceSource(service), record_(record) {}
    // An answer already there ends the wait before more sends are handled; the second look catches
    // one that came while they were.
    bool ready() override {
        if (record_->done()) return true;
        ServiceSource::ready();
        return record_->done();
    }
    // An answer does not change the queue's generation, so one that came between ready() and here
    // has to be looked for separately.
    bool arm(Waiter& waiter) override { return ServiceSource::arm(waiter) && !record_->done(); }

  private:
    const std::shared_ptr<SendRecord>& record_;
};

using Outcome = SendOutcome;

Outcome send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool service,
             std::optional<int64_t> deadline, LRESULT* result) {
    if (isRemote(hwnd)) return remoteSend(hwnd, message, wParam, lParam, service, deadline, result);
    auto w = lookupWindow(hwnd);
    if (!w || !w->alive.load()) return Outcome::Failed;
    // A direct call ignores service and deadline, and pushes nothing on the handling stack.
    if (w->ownerTid == GetCurrentThreadId()) {
        *result = callProcedure(*w, message, wParam, lParam);
        return Outcome::Answered;
    }
    // Must be made on the sending thread: the constructor takes that thread's waiter as the one to
    // wake.
    auto record = std::make_shared<SendRecord>(hwnd, message, wParam, lParam);
    if (!w->queue->send(record)) return Outcome::Failed;
    // On a timeout the record stays queued and the procedure may still run; shared ownership keeps
    // the record valid for it.
    if (!waitForAnswer(record, service, deadline)) return Outcome::TimedOut;
    if (!record->delivered()) return Outcome::Failed;
    *result = record->result();
    return Outcome::Answered;
}

}  // namespace

void serviceSends(ThreadQueue& queue) {
    while (auto record = queue.nextSent())
        handleSent(queue, record);
}

bool waitForAnswer(const std::shared_ptr<SendRecord>& record, bool service,
                   std::optional<int64_t> deadlineNs) {
    AnswerSource source(record, service);
    return waitCore({}, false, deadlineNs, &source) != kWaitTimedOut;
}

}  // namespace platform_impl

namespace platform {

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    platform_impl::send(hwnd, message, wParam, lParam, true, std::nullopt, &result);
    return result;
}

bool SendMessageEx(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT answer = 0;
    if (platform_impl::send(hwnd, message, wParam, lParam, true, std::nullopt, &answer) !=
        platform_impl::Outcome::Answered)
        return false;
    if (result) *result = answer;
    return true;
}

bool SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, uint32_t timeoutMs,
                        LRESULT* result) {
    LRESULT answer = 0;
    // The timeout becomes one absolute deadline, so servicing sends does not restart it.
    auto outcome = platform_impl::send(hwnd, message, wParam, lParam, !(flags & SMTO_BLOCK),
                                       platform_impl::deadlineAfterMs(timeoutMs), &answer);
    if (outcome != platform_impl::Outcome::Answered) return false;
    if (result) *result = answer;
    return true;
}

bool InSendMessage() {
    auto* queue = platform_impl::currentQueueIfAny();
    // Stays true after ReplyMessage(), since the entry leaves the stack when the procedure
    // returns.
    return queue && !queue->handling.empty();
}

bool ReplyMessage(LRESULT result) {
    auto* queue = platform_impl::currentQueueIfAny();
    if (!queue || queue->handling.empty() || queue->handling.back()->done()) return false;
    queue->handling.back()->complete(true, result);
    return true;
}

uint32_t waitServicingSends(uint32_t count, const HANDLE* handles, uint32_t timeoutMs) {
    if (count > MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
    std::vector<std::shared_ptr<platform_impl::KernelObject>> objects;
    if (!platform_impl::lookupHandles(count, handles, objects)) return WAIT_FAILED;
    platform_impl::ServiceSource source(true);
    uint32_t r = platform_impl::waitCore(objects, false, platform_impl::deadlineAfterMs(timeoutMs), &source);
    // The source is never ready itself, so r is either the timeout or the index of a signalled
    // object: index 2 gives WAIT_OBJECT_0 + 2.
    return r == platform_impl::kWaitTimedOut ? WAIT_TIMEOUT : WAIT_OBJECT_0 + r;
}

}  // namespace platform
