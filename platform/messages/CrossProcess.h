#pragma once
// Inside the platform library only: what the message core asks of the windows of other
// processes (through their endpoints, Endpoint.h), and how this process serves such requests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "messages/Frame.h"
#include "messages/WindowTypes.h"

namespace platform_impl {

enum class SendOutcome { Answered, Failed, TimedOut };

// A send to a window of another process: the window's thread answers once its procedure has
// returned; meanwhile the caller handles sends to its own windows when `service` (nothing else).
SendOutcome remoteSend(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam,
                       platform::LPARAM lParam, bool service, std::optional<int64_t> deadlineNs,
                       platform::LRESULT* result);
// Queued for the window's thread by the owner's receiver thread; false for a window or process
// that is gone (within 2 s even for a process that does not answer).
bool remotePost(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam,
                platform::LPARAM lParam);

// The state of another process's window, as its owner gives it; none once it is gone.
struct RemoteWindow {
    uint32_t threadId = 0;
    uint32_t processId = 0;
    bool visible = false;
    bool enabled = false;
    platform::HWND parent = nullptr;
    uint64_t nativeId = 0;
    platform::RECT rect;
    std::string className;  // at most 255 bytes of each travel
    std::string caption;
};
std::optional<RemoteWindow> remoteWindow(platform::HWND hwnd);

// Top-level windows of every other process (hidden ones too) whose class and caption equal the
// given ones ignoring case (null: any), newest first; with `newestOnly` at most one a process.
struct ListedWindow {
    platform::HWND hwnd;
    int64_t createdNs;
};
std::vector<ListedWindow> remoteTopLevel(const char* className, const char* caption, bool newestOnly);

bool remoteForeground(platform::HWND hwnd);

// Serving side: answers a request of another process. `answer` writes one frame back; a send's
// answer is written later, by the window's thread.
using AnswerFrame = std::function<void(const wire::Frame&)>;
void serveRequest(const wire::Frame& request, const AnswerFrame& answer);

// Hands a request to bring a window of this process to the front to the UI layer (Foreground.h).
void bringToFront(platform::HWND hwnd);

// A thread of this process waited for input with nothing in its queue (WaitForInputIdle's
// signal); costs one atomic load once it has been said.
void noteInputIdle();

}  // namespace platform_impl
