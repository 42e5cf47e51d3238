#pragma once
// The one seam through which graph events reach a window: a poster installed per process.

#include <functional>

#include "messages/WindowTypes.h"

namespace media {

using EventPoster = std::function<bool(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM)>;

// Installs a poster for the whole process and returns the previous one; an empty poster restores
// the default. Thread-safe.
EventPoster SetEventPoster(EventPoster poster);

// Posts through the installed poster; false when the message was not posted.
bool PostEventMessage(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam,
                      platform::LPARAM lParam);

}  // namespace media
