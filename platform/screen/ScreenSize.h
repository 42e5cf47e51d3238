#pragma once
// The screen's size in pixels, GetDeviceCaps(HORZRES, VERTRES)'s counterpart: the X display's
// default screen where one can be opened, otherwise the configured size.

#include <cstdint>

namespace platform {

struct ScreenSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ScreenSize&) const = default;
};

// Environment variable holding the size ("1280x768") used when no X display is open; without it
// a headless process has a 0 x 0 screen.
inline constexpr char kScreenSizeVariable[] = "PELLIX_SCREEN_SIZE";

ScreenSize screenSize();

// The configured size alone (the headless answer); also what screenSize() falls back to.
ScreenSize configuredScreenSize();

}  // namespace platform
