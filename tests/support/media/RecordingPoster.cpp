/*
 * Swaps a recording callback in as the event poster for the object's lifetime. Each post is
 * appended under the mutex and then wakes WaitFor, while Messages hands out a copy of the list.
 */
#include "RecordingPoster.h"

namespace testsupport {

RecordingPoster::RecordingPoster() {
    previous_ = media::SetEventPoster(
        [this](platform::HWND h, platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
            {
                std::lock_guard lock(mutex_);
                messages_.push_back({h, m, w, l});
            }
            posted_.notify_all();
            return true;
        });
}

RecordingPoster::~RecordingPoster() {
    // Puts back the poster found at construction, so nested recorders must be destroyed in reverse
    // order.
    media::SetEventPoster(previous_);
}

std::vector<PostedMessage> RecordingPoster::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

bool RecordingPoster::WaitFor(size_t count, std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, wait, [&] { return messages_.size() >= count; });
}

}  // namespace testsupport
