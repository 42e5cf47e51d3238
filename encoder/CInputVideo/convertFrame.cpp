/*
 * Turns a pushed frame into the planar 4:2:0 picture of a block. A length check first derives the
 * row layout; then packed 4:2:2 and RGB frames go row by row through the row functions from
 * inputKernels, while planar frames are copied whole. The converters do not check the source
 * length themselves, so checkFrameLength must have accepted the frame for the same dimensions.
 */
#include "CInputVideo/convertFrame.h"

#include "systemCalls/systemCalls.h"

namespace quenmark {

// A new format needs a case here, in checkFrameLength and in CInputVideo's ConvertFrame.
bool isSupportedFourcc(uint32_t fourcc) {
    switch (fourcc) {
        case FOURCC_RGB:
        case FOURCC_I420:
        case FOURCC_IYUV:
        case FOURCC_YV12:
        case FOURCC_YUY2:
        case FOURCC_UYVY:
            return true;
        default:
            return false;
    }
}

// The sizes are multiplied in 64 bits so that a large picture can't wrap round to a matching
// length. For 720x480, I420 needs 518400 bytes and YUY2 691200, or 345600 with doubleLine.
FrameLayout checkFrameLength(uint32_t fourcc, uint32_t width, uint32_t height, uint32_t doubleLine,
                             uint32_t length) {
    FrameLayout layout;
    if (!width || !height) return layout;
    const uint64_t w = width, h = height;
    switch (fourcc) {
        case FOURCC_I420:
        case FOURCC_IYUV:
        case FOURCC_YV12:
            layout.stride = width;
            layout.lines = height;
            layout.expectedLength = static_cast<uint32_t>(w * h * 3 / 2);
            layout.valid = length == w * h * 3 / 2;
            break;
        case FOURCC_YUY2:
        case FOURCC_UYVY: {
            const uint64_t lines = doubleLine ? h / 2 : h;
            layout.stride = width * 2;
            layout.lines = static_cast<uint32_t>(lines);
            layout.expectedLength = static_cast<uint32_t>(2 * w * lines);
            layout.valid = length == 2 * w * lines;
            break;
        }
        case FOURCC_RGB: {
            // RGB has no single expected length, so the pixel size is derived from the data. For
            // 720x480, 1036800 bytes give a stride of 2160 and 3 bytes per pixel. The division
            // rounds down, so padded rows pass too: a stride of 2176 still gives 3.
            if (length % height) break;
            const uint32_t stride = length / height;
            const uint32_t bpp = stride / width;
            if (bpp != 3 && bpp != 4) break;
            layout.stride = stride;
            layout.lines = height;
            layout.bytesPerPixel = bpp;
            layout.valid = true;
            break;
        }
        default:
            break;
    }
    return layout;
}

void packed422ToPicture(const uint8_t* source, YuvPicture* picture, uint32_t doubleLine,
                        const PackedRowKernels& k) {
    const uint32_t w = picture->lumaWidth, h = picture->lumaHeight;
    const uint32_t stride = 2 * w;
    uint8_t* y = picture->luma();
    uint8_t* u = picture->u();
    uint8_t* v = picture->v();
    const uint32_t cw = picture->chromaWidth;
    auto line = [&](uint32_t n) { return source + static_cast<size_t>(n) * stride; };
    auto yRow = [&](uint32_t r) { return y + static_cast<size_t>(r) * w; };
    auto uRow = [&](uint32_t r) { return u + static_cast<size_t>(r) * cw; };
    auto vRow = [&](uint32_t r) { return v + static_cast<size_t>(r) * cw; };
    const uint32_t pairs = h / 2;

    if (doubleLine) {
        // One field of H/2 lines: each line and the average with the next.
        for (uint32_t k2 = 0; k2 + 1 < pairs; ++k2) {
            k.luma(line(k2), yRow(2 * k2), w);
            k.lumaAverage(line(k2), line(k2 + 1), yRow(2 * k2 + 1), w);
            k.chromaAverage(line(k2), line(k2 + 1), uRow(k2), vRow(k2), w);
        }
        const uint32_t last = pairs - 1;
        k.luma(line(last), yRow(h - 2), w);
        k.luma(line(last), yRow(h - 1), w);
        k.chroma(line(last), uRow(last), vRow(last), w);
    } else if (h >= 480) {
        // Interlaced: the first field only, its lines doubled by averaging.
        for (uint32_t k2 = 0; k2 + 1 < pairs; ++k2) {
            k.luma(line(2 * k2), yRow(2 * k2), w);
            k.lumaAverage(line(2 * k2), line(2 * k2 + 2), yRow(2 * k2 + 1), w);
            k.chromaAverage(line(2 * k2), line(2 * k2 + 2), uRow(k2), vRow(k2), w);
        }
        const uint32_t last = pairs - 1;
        k.luma(line(h - 2), yRow(h - 2), w);
        k.lumaAverage(line(h - 2), line(h - 1), yRow(h - 1), w);
        k.chromaAverage(line(h - 2), line(h - 1), uRow(last), vRow(last), w);
    } else {
        // Below 480 lines the frame counts as progressive: each line keeps its own luma, and each
        // pair of lines shares one averaged chroma row.
        for (uint32_t r = 0; r < h; ++r)
            k.luma(line(r), yRow(r), w);
        for (uint32_t k2 = 0; k2 < pairs; ++k2)
            k.chromaAverage(line(2 * k2), line(2 * k2 + 1), uRow(k2), vRow(k2), w);
    }
}

void yuy2_yuv420_sse(const uint8_t* source, YuvPicture* picture, uint32_t doubleLine) {
    packed422ToPicture(source, picture, doubleLine, inputKernels().yuy2);
}

void uyvy_yuv420_sse(const uint8_t* source, YuvPicture* picture, uint32_t doubleLine) {
    packed422ToPicture(source, picture, doubleLine, inputKernels().uyvy);
}

// Rows are taken in pairs: the first gives luma only, and the second gives luma and the chroma row
// for both. With bottomUp and 480 lines, output row 0 comes from source row 479 and row 1 from
// 478. The stride steps over any padding at the row ends.
void rgbToPicture(const uint8_t* source, YuvPicture* picture, bool bottomUp, uint32_t stride,
                  const RgbRowKernels& k) {
    const uint32_t w = picture->lumaWidth, h = picture->lumaHeight;
    const uint32_t cw = picture->chromaWidth;
    auto row = [&](uint32_t r) { return source + static_cast<size_t>(bottomUp ? h - 1 - r : r) * stride; };
    uint8_t* y = picture->luma();
    for (uint32_t r = 0; r + 1 < h; r += 2) {
        k.luma(row(r), y + static_cast<size_t>(r) * w, w);
        k.lumaChroma(row(r + 1), y + static_cast<size_t>(r + 1) * w,
                     picture->u() + static_cast<size_t>(r / 2) * cw,
                     picture->v() + static_cast<size_t>(r / 2) * cw, w);
    }
}

void rgb2yuv_mmx(const uint8_t* source, YuvPicture* picture, bool bottomUp, uint32_t bytesPerPixel,
                 uint32_t stride) {
    const InputKernels& k = inputKernels();
    // Any size other than 3 is read as 32-bit pixels; checkFrameLength accepts only 3 and 4.
    rgbToPicture(source, picture, bottomUp, stride, bytesPerPixel == 3 ? k.rgb24 : k.rgb32);
}

void planarToPicture(const uint8_t* source, YuvPicture* picture, uint32_t fourcc) {
    // One copy moves all three planes in source order, so luma and both chroma planes must lie
    // back to back in the picture. YV12 stores V before U; the offsets are exchanged instead of
    // the data, and readers must therefore find the chroma planes through them. At 720x480 the
    // planes start 345600 and 432000 bytes after the luma.
    memcpy_sse(picture->luma(), source, picture->lumaSize + 2 * size_t{picture->chromaSize});
    const uint32_t first = picture->lumaOffset + picture->lumaSize;
    const uint32_t second = first + picture->chromaSize;
    if (fourcc == FOURCC_YV12) {
        picture->vOffset = first;
        picture->uOffset = second;
    } else {
        picture->uOffset = first;
        picture->vOffset = second;
    }
}

}  // namespace quenmark
