#pragma once
// How a picture lies in memory: packed YUY2, packed BGR (DirectShow's RGB24, rows padded to 32
// bits, bottom-up for a positive height) or an 8-bit luma plane (a decoder's Y plane).

#include <cstddef>
#include <cstdint>

namespace devices {

enum class PixelLayout { YUY2, BGR24, Luma8 };

struct PictureFormat {
    PixelLayout layout = PixelLayout::YUY2;
    int32_t width = 0;
    int32_t height = 0;     // always positive
    bool bottomUp = false;  // picture row y lies at buffer line height - 1 - y
    size_t stride = 0;      // bytes per buffer line

    // The usual stride: YUY2 2 bytes a pixel, BGR 3 padded to 32 bits, luma 1.
    static PictureFormat Make(PixelLayout layout, int32_t width, int32_t height, bool bottomUp = false);
    size_t FrameBytes() const { return stride * static_cast<size_t>(height); }
    // The buffer line of picture row y.
    size_t Line(int32_t y) const { return static_cast<size_t>(bottomUp ? height - 1 - y : y); }
};

}  // namespace devices
