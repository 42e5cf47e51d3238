#pragma once
// Conversions of a pushed frame into the planar 4:2:0 picture of a VideoFrameBuffer, and
// the length check that comes before any of them. W and H are the picture's width and
// coded height; every column is converted for any even W.

#include <cstdint>

#include "CInputVideo/inputKernels.h"
#include "dataFormat/YuvPicture.h"

namespace quenmark {

inline constexpr uint32_t makeFourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t FOURCC_RGB = 0;
inline constexpr uint32_t FOURCC_I420 = makeFourcc('I', '4', '2', '0');
inline constexpr uint32_t FOURCC_IYUV = makeFourcc('I', 'Y', 'U', 'V');
inline constexpr uint32_t FOURCC_YV12 = makeFourcc('Y', 'V', '1', '2');
inline constexpr uint32_t FOURCC_YUY2 = makeFourcc('Y', 'U', 'Y', '2');
inline constexpr uint32_t FOURCC_UYVY = makeFourcc('U', 'Y', 'V', 'Y');

bool isSupportedFourcc(uint32_t fourcc);

// What a pushed frame of a given length holds, once it is known to fit the configuration.
struct FrameLayout {
    bool valid = false;
    uint32_t expectedLength = 0;  // planar and packed: the one length that fits; RGB: 0
    uint32_t bytesPerPixel = 0;   // RGB only: 3 or 4
    uint32_t stride = 0;          // bytes per line of the pushed frame
    uint32_t lines = 0;           // lines of the pushed frame
};

// Checks a pushed length against the configured size and format: planar frames hold exactly
// W x H x 3/2 bytes, packed frames 2W bytes per line for H lines (H/2 with doubleLine), RGB
// frames H lines of a stride that gives 3 or 4 bytes per pixel.
FrameLayout checkFrameLength(uint32_t fourcc, uint32_t width, uint32_t height, uint32_t doubleLine,
                             uint32_t length);

// Packed 4:2:2 to 4:2:0 in one of three forms: doubleLine 1 (the frame is one field of H/2
// lines, doubled), H at least 480 (only the first field is used, its lines doubled), else
// every line kept and the chroma of line pairs averaged.
void packed422ToPicture(const uint8_t* source, YuvPicture* picture, uint32_t doubleLine,
                        const PackedRowKernels& kernels);
void yuy2_yuv420_sse(const uint8_t* source, YuvPicture* picture, uint32_t doubleLine);
void uyvy_yuv420_sse(const uint8_t* source, YuvPicture* picture, uint32_t doubleLine);

// RGB (B, G, R first) to 4:2:0: Y of every pixel, U and V from the lower right pixel of
// every 2 x 2 block. bottomUp: the last row in memory is the picture's top row.
void rgbToPicture(const uint8_t* source, YuvPicture* picture, bool bottomUp, uint32_t stride,
                  const RgbRowKernels& kernels);
void rgb2yuv_mmx(const uint8_t* source, YuvPicture* picture, bool bottomUp, uint32_t bytesPerPixel,
                 uint32_t stride);

// Planar 4:2:0: the three planes are copied as one run to the luma position and the chroma
// offsets set to follow it (U first for I420 and IYUV, V first for YV12).
void planarToPicture(const uint8_t* source, YuvPicture* picture, uint32_t fourcc);

}  // namespace quenmark
