#include "StillFrame.h"

#include <algorithm>
#include <cstring>

#include "Yuy2ToRgb24.h"

namespace tvapi {

StillSize ConvertedStillSize(_CAPTURE_MODE layout) {
    switch (layout) {
        case CAPTURE_MODE_640X480:
            return {640, 480};
        case CAPTURE_MODE_720X480:
            return {720, 480};
        default:
            return {};
    }
}

uint32_t ConvertedStillBytes(_CAPTURE_MODE layout) {
    const StillSize s = ConvertedStillSize(layout);
    return static_cast<uint32_t>(s.width) * static_cast<uint32_t>(s.height) * 3;
}

bool WriteStill(_CAPTURE_MODE layout, const uint8_t* sample, size_t length, uint8_t* buffer, uint32_t size) {
    if (!sample || length == 0) return false;
    if (layout == CAPTURE_MODE_320X240) {
        std::memcpy(buffer, sample, std::min<size_t>(length, size));
        return true;
    }
    const StillSize s = ConvertedStillSize(layout);
    if (s.width == 0) return true;  // no still in this layout: nothing to give
    // A buffer too small for the picture gets nothing (the export refuses it before waiting).
    if (size < ConvertedStillBytes(layout)) return true;
    // Only a whole frame is converted: the kernel reads every row of it.
    if (length < static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 2) return false;
    Yuy2ToRgb24BottomUp(sample, s.width, s.height, buffer);
    return true;
}

}  // namespace tvapi
