#include "EventPoster.h"

#include <mutex>

namespace media {
namespace {

// The message core is not in this build yet: until it is, events reach only the graph's event log.
bool defaultPoster(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) {
    return false;
}

std::mutex& posterMutex() {
    static std::mutex m;
    return m;
}
EventPoster& installed() {
    static EventPoster poster = defaultPoster;
    return poster;
}

}  // namespace

EventPoster SetEventPoster(EventPoster poster) {
    std::lock_guard lock(posterMutex());
    EventPoster previous = std::move(installed());
    installed() = poster ? std::move(poster) : EventPoster(defaultPoster);
    return previous;
}

bool PostEventMessage(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam,
                      platform::LPARAM lParam) {
    EventPoster poster;
    {
        std::lock_guard lock(posterMutex());
        poster = installed();
    }
    return poster(hwnd, message, wParam, lParam);
}

}  // namespace media
