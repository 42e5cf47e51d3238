/*
 * Turns the stream format and title size into the margins and line offsets the painters use;
 * takeFormat sets inputs that recompute then reads.
 */
#include "CaptionGeometry.h"

namespace scrivlet {

void CaptionGeometry::takeFormat(const VideoFormat& format) {
    inputWidth = format.width;
    if (format.width == 320 && format.height == 240) {
        xMargin = yMargin = 10;
        halfHeight = 0;
        return;
    }
    xMargin = yMargin = 20;
    halfHeight = format.height == 240 && (format.width == 640 || format.width == 720) ? 1 : 0;
}

void CaptionGeometry::recompute(uint32_t titleSize) {
    labelTop = yMargin + wideOffset;
    titleOffset = wideOffset + titleSize / 4 + titleSize * 2 + 2;
    // Both offsets count frame lines, so half height halves them: 56 becomes 28.
    if (halfHeight) {
        labelTop >>= 1;
        titleOffset >>= 1;
    }
}

}  // namespace scrivlet
