#pragma once
// A window for host tests whose procedure records every message it gets (number, parameters,
// the thread it ran on, whether it was sent from another thread), on the creating thread or on a
// thread of its own that runs a message loop. Waiting for a message is bounded in real time, so
// it also works while a FakeClock is installed.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "messages/Messages.h"
#include "waits/Thread.h"

namespace platform {

class RecordingWindow {
  public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        uint32_t threadId;
        bool sentFromOtherThread;
    };
    struct Options {
        std::string className = "RecordingWindow";
        std::string caption;
        bool ownThread = false;  // run a message loop on a thread of its own
        // The procedure's answer; DefWindowProc's when empty.
        std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> answer;

        Options& withClass(std::string name) {
            className = std::move(name);
            return *this;
        }
        Options& withCaption(std::string text) {
            caption = std::move(text);
            return *this;
        }
        Options& onOwnThread() {
            ownThread = true;
            return *this;
        }
        Options& answering(std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> f) {
            answer = std::move(f);
            return *this;
        }
    };

    RecordingWindow();
    explicit RecordingWindow(Options options);
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    uint32_t threadId() const { return threadId_; }
    std::vector<Message> messages() const;
    std::vector<Message> messages(UINT message) const;
    std::size_t count(UINT message) const;
    void clear();

    // Waits until `count` messages with that number have come, at most `bound` of real time;
    // when the window lives on the calling thread, the thread's messages are read meanwhile.
    // The last of them, or nothing at the bound.
    std::optional<Message> waitFor(UINT message, std::size_t count = 1,
                                   std::chrono::milliseconds bound = std::chrono::seconds(10));

  private:
    static LRESULT procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void create();

    Options options_;
    HWND hwnd_ = nullptr;
    uint32_t threadId_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Message> messages_;
};

}  // namespace platform
