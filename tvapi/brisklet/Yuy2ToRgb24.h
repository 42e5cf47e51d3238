#pragma once
// The conversion of a still picture taken from the Smart Tee's YUY2 branch: packed Y0 U Y1 V rows,
// top-down, into RGB24 (blue, green, red) rows written bottom-up, with BT.601 limited-range
// coefficients in 16.16 fixed point. An even pixel after the first pair takes the mean of its
// own pair's and the previous pair's chroma.

#include <cstddef>
#include <cstdint>

namespace tvapi {

// `width` is even (whole pairs); the source has width x 2 bytes a row, the output width x 3 bytes a
// row with no padding, and source row y lands on output row height - 1 - y.
void Yuy2ToRgb24BottomUp(const uint8_t* yuy2, int32_t width, int32_t height, uint8_t* rgb);

// One pixel of the conversion: (y, u, v) as they stand in the source, into out[0..2] = B, G, R.
void Yuy2PixelToBgr(int32_t y, int32_t u, int32_t v, uint8_t* out);

}  // namespace tvapi
