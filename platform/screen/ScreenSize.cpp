/*
 * Prefers the size of an X display that can be opened and otherwise parses the one in the
 * environment.
 */
#include "screen/ScreenSize.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace platform {

std::optional<ScreenSize> xDisplaySize();  // XDisplaySize.cpp: Xlib stays in its own file

ScreenSize configuredScreenSize() {
    const char* text = std::getenv(kScreenSizeVariable);
    int width = 0, height = 0;
    char rest = 0;
    // The trailing %c catches leftovers: "1280x768" converts two fields, "1280x768px" converts
    // three and is refused.
    if (!text || std::sscanf(text, "%dx%d%c", &width, &height, &rest) != 2 || width <= 0 || height <= 0)
        return {};
    return {width, height};
}

ScreenSize screenSize() {
    if (auto size = xDisplaySize()) return *size;
    return configuredScreenSize();
}

}  // namespace platform
