/*
 * Creates a window whose procedure appends messages to a locked list and then signals a condition
 * variable. The object's address travels through the creation parameter into the window's user
 * data, where the static procedure finds it again. With a thread of its own, the window is
 * created, served and destroyed there, and a posted WM_QUIT ends its loop. Otherwise it belongs to
 * the constructing thread, and waitFor has to read that thread's queue itself.
 */
#include "platform/RecordingWindow.h"

#include <poll.h>

#include <future>

namespace platform {

RecordingWindow::RecordingWindow() : RecordingWindow(Options{}) {}

RecordingWindow::RecordingWindow(Options options) : options_(std::move(options)) {
    if (!options_.ownThread) {
        create();
        return;
    }
    std::promise<void> ready;
    auto created = ready.get_future();
    thread_ = std::thread([this, &ready] {
        create();
        ready.set_value();
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0) > 0)
            DispatchMessage(&msg);
        // A window can only be destroyed by the thread that created it, so this happens here and
        // not in the destructor, whose join keeps the members alive for the messages it causes.
        DestroyWindow(hwnd_);
    });
    // Holds the constructor until create() has run, so hwnd_ and threadId_ are set for the caller.
    created.wait();
}

RecordingWindow::~RecordingWindow() {
    if (thread_.joinable()) {
        PostThreadMessage(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    } else if (IsWindow(hwnd_)) {
        DestroyWindow(hwnd_);
    }
}

void RecordingWindow::create() {
    threadId_ = GetCurrentThreadId();
    hwnd_ = CreateWindow(options_.className.c_str(), options_.caption.c_str(), 0, RECT{}, nullptr, &procedure,
                         LPARAM(reinterpret_cast<intptr_t>(this)));
}

LRESULT RecordingWindow::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<const CREATESTRUCT*>(intptr_t(lParam));
        SetWindowLongPtr(hwnd, GWLP_USERDATA, create->createParams);
    }
    // Until WM_CREATE has stored the pointer this is null, and a message goes to DefWindowProc
    // unrecorded.
    auto* self = reinterpret_cast<RecordingWindow*>(intptr_t(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
    return self ? self->record(hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT RecordingWindow::record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        // The lock ends before the answer runs, so an answer may send to this window or read
        // messages() without deadlock.
        std::lock_guard lock(mutex_);
        messages_.push_back({message, wParam, lParam, GetCurrentThreadId(), InSendMessage()});
    }
    arrived_.notify_all();
    return options_.answer ? options_.answer(hwnd, message, wParam, lParam)
                           : DefWindowProc(hwnd, message, wParam, lParam);
}

std::vector<RecordingWindow::Message> RecordingWindow::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<RecordingWindow::Message> RecordingWindow::messages(UINT message) const {
    std::lock_guard lock(mutex_);
    std::vector<Message> out;
    for (const auto& m : messages_)
        if (m.message == message) out.push_back(m);
    return out;
}

std::size_t RecordingWindow::count(UINT message) const {
    return messages(message).size();
}

void RecordingWindow::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

std::optional<RecordingWindow::Message> RecordingWindow::waitFor(UINT message, std::size_t count,
                                                                 std::chrono::milliseconds bound) {
    auto end = std::chrono::steady_clock::now() + bound;
    auto found = [&]() -> std::optional<Message> {
        // Counts from the start of the record, so messages that came before the call count too; a
        // count of 0 matches nothing.
        std::size_t seen = 0;
        for (const auto& m : messages_)
            if (m.message == message && ++seen == count) return m;
        return std::nullopt;
    };
    if (thread_.joinable() || threadId_ != GetCurrentThreadId()) {
        std::unique_lock lock(mutex_);
        std::optional<Message> result;
        arrived_.wait_until(lock, end, [&] { return (result = found()).has_value(); });
        return result;
    }
    // The window is ours: read our queue, sleeping on its descriptor in real time.
    for (;;) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        {
            std::lock_guard lock(mutex_);
            if (auto m = found()) return m;
        }
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{queueEventFd(), POLLIN, 0};
        // Sleeps at most 50 ms at a time: with 120 ms left it looks at the queue and the record
        // again after 50, even if the descriptor stays quiet.
        poll(&fd, 1, int(std::min<int64_t>(left.count(), 50)));
    }
}

}  // namespace platform
