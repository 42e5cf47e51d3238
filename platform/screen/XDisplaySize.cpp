#include <X11/Xlib.h>

#include <cstdlib>
#include <optional>

#include "screen/ScreenSize.h"

namespace platform {

// Its own connection, opened and closed at once: the size needs no round trip after the handshake,
// so nothing here can meet Xlib's fatal I/O error path.
std::optional<ScreenSize> xDisplaySize() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return std::nullopt;
    Display* display = XOpenDisplay(name);
    if (!display) return std::nullopt;
    int screen = DefaultScreen(display);
    ScreenSize size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
    XCloseDisplay(display);
    return size;
}

}  // namespace platform
