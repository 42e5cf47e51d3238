/*
 * Turns two-pixel mask steps into bytes of a YUY2 or 24-bit frame, clipping each pixel on its own
 * against bounds fixed at construction.
 */
#include "PixelWriter.h"

#include <algorithm>

namespace scrivlet {

// The width is cut to what one stride holds: a YUY2 stride of 1280 bytes allows 640 pixels even if
// the frame claims 720.
PixelWriter::PixelWriter(const VideoFrame& frame)
    : data_(frame.data),
      width_(std::min<int64_t>(frame.width, frame.stride / bytesPerPixel(frame.format))),
      height_(frame.height),
      stride_(frame.stride),
      yuy2_(frame.format == PixelFormat::Yuy2),
      bottomUp_(frame.bottomUp) {
    if (!data_) width_ = height_ = 0;
}

void PixelWriter::pair(int64_t x, int64_t y, uint32_t mask, const CaptionColour& colour) const {
    const bool first = mask & 0x80000000u, second = mask & 0x40000000u;
    if (!(first || second) || y < 0 || y >= height_) return;
    const bool firstInside = x >= 0 && x < width_, secondInside = x + 1 >= 0 && x + 1 < width_;
    uint8_t* row = data_ + (bottomUp_ ? height_ - 1 - y : y) * stride_;
    if (yuy2_) {
        if (firstInside) {
            uint8_t* p = row + x * 2;
            if (first) p[0] = colour.y;
            p[1] = colour.u;
        }
        if (secondInside) {
            uint8_t* p = row + (x + 1) * 2;
            if (second) p[0] = colour.y;
            p[1] = colour.v;
        }
        return;
    }
    auto put = [&](int64_t column) {
        uint8_t* p = row + column * 3;
        p[0] = colour.b;
        p[1] = colour.g;
        p[2] = colour.r;
    };
    if (first && firstInside) put(x);
    if (second && secondInside) put(x + 1);
}

}  // namespace scrivlet
