#pragma once
// How one frame of the capture branch answers a still request: layout 1's RGB24 frame is copied as
// it arrives (bottom-up already), as much as the caller's buffer holds; layouts 0 and 2 convert
// their whole YUY2 frame into the caller's buffer.

#include <cstddef>
#include <cstdint>

#include "TvapiEnums.h"

namespace tvapi {

struct StillSize {
    int32_t width = 0, height = 0;
};

// The frame the Smart Tee's branch carries in layouts 0 and 2; 0 x 0 in the others.
StillSize ConvertedStillSize(_CAPTURE_MODE layout);
// The RGB24 bytes a converted still needs (0 where nothing is converted).
uint32_t ConvertedStillBytes(_CAPTURE_MODE layout);

// Writes the still from one sample; false when the sample cannot answer (none, or a converted
// layout's sample shorter than its whole frame): the request then waits for the next one.
bool WriteStill(_CAPTURE_MODE layout, const uint8_t* sample, size_t length, uint8_t* buffer, uint32_t size);

}  // namespace tvapi
