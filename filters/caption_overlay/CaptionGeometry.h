#pragma once
// Where the captions sit on a frame: margins and half height from the stream format, label top
// and title offset from those, the title size and the wide offset.

#include <cstdint>

#include "TelopTypes.h"

namespace scrivlet {

struct CaptionGeometry {
    uint32_t xMargin = 20;
    uint32_t yMargin = 20;
    uint32_t halfHeight = 0;  // the frame is one field: lines halved
    uint32_t wideOffset = 0;  // extra lines below the top and above the bottom
    uint32_t labelTop = 20;
    uint32_t titleOffset = 56;  // the title's first line starts this far above the frame bottom
    uint32_t inputWidth = 0;

    // 320 x 240: margins 10; otherwise 20, and 640 x 240 and 720 x 240 are half height.
    void takeFormat(const VideoFormat& format);
    void recompute(uint32_t titleSize);
};

}  // namespace scrivlet
