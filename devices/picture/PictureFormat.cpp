/*
 * Builds a picture description, deriving the stride that frame size and row addresses rest on.
 */
#include "PictureFormat.h"

namespace devices {

PictureFormat PictureFormat::Make(PixelLayout layout, int32_t width, int32_t height, bool bottomUp) {
    PictureFormat f;
    f.layout = layout;
    f.width = width;
    f.height = height;
    f.bottomUp = bottomUp;
    const auto w = static_cast<size_t>(width);
    switch (layout) {
        case PixelLayout::YUY2:
            f.stride = w * 2;
            break;
        case PixelLayout::BGR24:
            // Rounds the row up to a multiple of 4: 322 pixels need 966 bytes and get 968.
            f.stride = (w * 3 + 3) & ~size_t(3);
            break;
        case PixelLayout::Luma8:
            f.stride = w;
            break;
    }
    return f;
}

}  // namespace devices
