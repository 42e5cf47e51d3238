#pragma once
// Records every graph event message posted while it lives (installed as the process's poster).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "EventPoster.h"

namespace testsupport {

struct PostedMessage {
    platform::HWND hwnd;
    platform::UINT message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
};

class RecordingPoster {
  public:
    RecordingPoster();
    ~RecordingPoster();
    RecordingPoster(const RecordingPoster&) = delete;
    RecordingPoster& operator=(const RecordingPoster&) = delete;

    std::vector<PostedMessage> Messages() const;
    // Waits until at least `count` messages were posted.
    bool WaitFor(size_t count, std::chrono::milliseconds wait) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable posted_;
    std::vector<PostedMessage> messages_;
    media::EventPoster previous_;
};

}  // namespace testsupport
