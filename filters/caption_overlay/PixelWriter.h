#pragma once
// Writes captions a pixel pair at a time, from the two top bits of a 32-bit mask (bit 31 pixel x,
// bit 30 pixel x + 1). Every byte is written only when the pixel it belongs to lies inside the
// frame, so a caption partly or wholly off the frame is cut, never written past the buffer.

#include <cstdint>

#include "CaptionColour.h"
#include "TelopTypes.h"

namespace scrivlet {

class PixelWriter {
  public:
    explicit PixelWriter(const VideoFrame& frame);

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }

    // YUY2: Y of pixel x to byte 0, of x + 1 to byte 2, and with either U to byte 1 and V to byte 3
    // of the pair's own four bytes, also when x is odd. BGR: B, G, R of each set pixel.
    void pair(int64_t x, int64_t y, uint32_t mask, const CaptionColour& colour) const;

  private:
    uint8_t* data_;
    int64_t width_;
    int64_t height_;
    int64_t stride_;
    bool yuy2_;
    bool bottomUp_;
};

}  // namespace scrivlet
