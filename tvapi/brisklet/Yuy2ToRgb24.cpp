/*
 * Converts packed YUY2 rows into bottom-up BGR rows: Yuy2ToRgb24BottomUp walks the pixel pairs and
 * settles their chroma, and Yuy2PixelToBgr does the fixed-point sums for one pixel.
 */
#include "Yuy2ToRgb24.h"

namespace tvapi {

namespace {

// Rounded, shifted arithmetically (the sums can be negative) and clamped to a byte.
inline uint8_t toByte(int32_t fixed) {
    const int32_t v = (fixed + 32768) >> 16;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

void Yuy2PixelToBgr(int32_t y, int32_t u, int32_t v, uint8_t* out) {
    const int32_t luma = 76309 * y;
    // The constants fold in the offsets of 16 for luma and 128 for chroma: y = 16, u = v = 128
    // sums to 0 in all three channels.
    out[0] = toByte(luma + 132252 * u - 18149200);
    out[1] = toByte(luma - 53281 * v - 25625 * u + 8879024);
    out[2] = toByte(luma + 104595 * v - 14609104);
}

void Yuy2ToRgb24BottomUp(const uint8_t* yuy2, int32_t width, int32_t height, uint8_t* rgb) {
    if (width < 2 || height < 1) return;
    const size_t pairs = static_cast<size_t>(width) / 2;
    const size_t inRow = pairs * 4, outRow = static_cast<size_t>(width) * 3;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* in = yuy2 + static_cast<size_t>(row) * inRow;
        uint8_t* out = rgb + static_cast<size_t>(height - 1 - row) * outRow;
        // Seeded with the row's first chroma, so averaging leaves the first pixel's own values
        // unchanged.
        int32_t prevU = in[1], prevV = in[3];
        for (size_t k = 0; k < pairs; ++k, in += 4, out += 6) {
            const int32_t u = in[1], v = in[3];
            Yuy2PixelToBgr(in[0], (prevU + u) >> 1, (prevV + v) >> 1, out);
            Yuy2PixelToBgr(in[2], u, v, out + 3);
            prevU = u;
            prevV = v;
        }
    }
}

}  // namespace tvapi
