/*
 * Sends event messages through one replaceable function per process, platform::PostMessage by
 * default. SetEventPoster swaps it and PostEventMessage calls a copy.
 */
#include "EventPoster.h"

#include <mutex>

#include "messages/WindowTypes.h"

namespace media {
namespace {

// Events reach the notify window through the process's message core.
bool defaultPoster(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam,
                   platform::LPARAM lParam) {
    return platform::PostMessage(hwnd, message, wParam, lParam);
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
    // An empty poster becomes the default, so the installed one is always callable.
    installed() = poster ? std::move(poster) : EventPoster(defaultPoster);
    return previous;
}

bool PostEventMessage(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam,
                      platform::LPARAM lParam) {
    EventPoster poster;
    {
        std::lock_guard lock(posterMutex());
        // The copy is called after the lock is released, so a poster may itself call
        // SetEventPoster without deadlock.
        poster = installed();
    }
    return poster(hwnd, message, wParam, lParam);
}

}  // namespace media
