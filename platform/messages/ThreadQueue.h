#pragma once
// Inside the platform library only: a thread's message queue.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "clock/Waiter.h"
#include "messages/WindowTypes.h"

namespace platform_impl {

struct Window;

// A message sent from another thread, waiting for its answer.
class SendRecord {
  public:
    using Answer = std::function<void(bool delivered, platform::LRESULT result)>;

    SendRecord(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam)
        : hwnd(hwnd), message(message), wParam(wParam), lParam(lParam), sender_(currentWaiter()) {}
    // Sent from another process: the outcome goes back through `answer`, on the thread that completes it.
    SendRecord(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
               Answer answer)
        : hwnd(hwnd), message(message), wParam(wParam), lParam(lParam), answer_(std::move(answer)) {}

    // The first call sets the outcome and wakes the sender (or answers it); later ones are ignored.
    void complete(bool delivered, platform::LRESULT result);
    bool done() const;
    // Only once done(): whether a procedure answered, and its answer.
    bool delivered() const;
    platform::LRESULT result() const;

    const platform::HWND hwnd;
    const platform::UINT message;
    const platform::WPARAM wParam;
    const platform::LPARAM lParam;

  private:
    mutable std::mutex mutex_;
    bool done_ = false;
    bool delivered_ = false;
    platform::LRESULT result_ = 0;
    std::weak_ptr<Waiter> sender_;
    Answer answer_;
};

// Which messages a read takes.
struct Filter {
    platform::HWND hwnd = nullptr;  // null: all; (HWND)-1: only those without a window
    platform::UINT min = 0;
    platform::UINT max = 0;
    bool matches(platform::HWND h, platform::UINT message) const;
};

struct ModalFrame {
    uint64_t window = 0;
    bool ended = false;  // under the queue's lock
    platform::LRESULT result = -1;
};

class ThreadQueue {
  public:
    explicit ThreadQueue(uint32_t tid);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    uint32_t tid() const { return tid_; }
    int eventFd() const { return epollFd_; }

    // Any thread. False once the queue's thread has ended (or the window is gone).
    bool post(const platform::MSG& msg, const Window* window);
    bool send(const std::shared_ptr<SendRecord>& record);
    bool setTimer(const Window& window, platform::UINT_PTR id, uint32_t periodMs);
    bool killTimer(uint64_t window, platform::UINT_PTR id);
    // The window is destroyed: no more posts, its queued messages and timers go.
    void windowGone(Window& window);
    // The clock was moved or replaced: bring the descriptor's state up to date.
    void refresh();
    // Ends the innermost modal loop running for the window.
    bool endModal(uint64_t window, platform::LRESULT result);

    // Owner thread only.
    std::shared_ptr<SendRecord> nextSent();
    bool retrieve(platform::MSG* out, const Filter& filter, bool remove);
    bool hasInput(uint32_t mask);
    uint64_t generation();
    // Wake the owner's waiter for what mask names, unless something came since `seen`.
    bool arm(Waiter& waiter, uint32_t mask, uint64_t seen);
    void disarm();
    // The next time a timer that passes the filter falls due.
    std::optional<int64_t> nextTimerDue(const Filter* filter);
    void postQuit(int exitCode);
    // Thread end: pending sends fail, nothing more is accepted.
    void end();

    void pushModal(ModalFrame* frame);
    void popModal(ModalFrame* frame);
    bool modalEnded(const ModalFrame& frame);

    std::vector<SendRecord*> handling;  // owner only: sends being handled now, innermost last

  private:
    struct Timer {
        uint64_t window;
        platform::UINT_PTR id;
        uint32_t periodMs;
        int64_t dueNs;
    };
    bool hasInputLocked(uint32_t mask, int64_t now) const;
    void signalLocked();
    void updateLocked(bool foundNothing = false);
    void wakeOwnerLocked(uint32_t kind);

    const uint32_t tid_;
    std::mutex mutex_;
    std::deque<platform::MSG> posted_;
    std::deque<std::shared_ptr<SendRecord>> sent_;
    std::vector<Timer> timers_;
    bool quit_ = false;
    int quitCode_ = 0;
    bool dead_ = false;
    uint64_t generation_ = 0;
    Waiter* owner_ = nullptr;  // set while the owner is blocked
    uint32_t wakeMask_ = 0;
    bool signalled_ = false;
    std::optional<int64_t> armedTimerNs_;
    std::vector<ModalFrame*> modal_;  // modal loops running, innermost last
    int eventFd_;
    int timerFd_;
    int epollFd_;
};

// The calling thread's queue, made on first use.
ThreadQueue& currentQueue();
// The calling thread's queue if it has one.
ThreadQueue* currentQueueIfAny();
std::shared_ptr<ThreadQueue> currentQueueShared();
std::shared_ptr<ThreadQueue> queueOfThread(uint32_t tid);

// Handles every message other threads have sent to the calling thread. Defined with SendMessage.
void serviceSends(ThreadQueue& queue);
// Waits until the record is done, handling what other threads and processes send to the calling
// thread meanwhile when `service` (nothing else); false at the deadline.
bool waitForAnswer(const std::shared_ptr<SendRecord>& record, bool service,
                   std::optional<int64_t> deadlineNs);
// Calls the window's procedure on the calling thread.
platform::LRESULT callProcedure(const Window& window, platform::UINT message, platform::WPARAM wParam,
                                platform::LPARAM lParam);

}  // namespace platform_impl
