/*
 * Computes the size of a flat planar picture and writes its header. The size allows for any
 * alignment of the header, while the fill derives the real plane offsets from the header's
 * address, so both must keep the same rounding and slack.
 */
#include "dataFormat/YuvPicture.h"

#include <cstdlib>
#include <cstring>

namespace quenmark {

namespace {

// Adds 7 and clears the low three bits: 100 becomes 104, 104 stays.
uint32_t roundUp8(uint64_t n) {
    return static_cast<uint32_t>((n + 7) & ~uint64_t{7});
}

uint32_t bytesFor(uint32_t bits) {
    switch (bits) {
        case 8:
            return 1;
        case 16:
            return 2;
        case 32:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

uint32_t yuvGetSize(uint32_t lumaWidth, uint32_t lumaHeight, uint32_t chromaWidth, uint32_t chromaHeight,
                    uint32_t bits) {
    const uint32_t bytes = bytesFor(bits);
    const uint64_t luma = uint64_t{lumaWidth} * lumaHeight * bytes;
    if (!bytes || !luma) return 0;
    const uint64_t chroma = uint64_t{chromaWidth} * chromaHeight * bytes;
    // The extra 16 bytes cover the largest luma offset, 80 = 64 + 16.
    uint64_t size = roundUp8(luma) + YUV_PICTURE_HEADER_SIZE + 16;
    if (chroma) size += 2 * uint64_t{roundUp8(chroma)};
    return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

void yuvFillHeader(YuvPicture* picture, uint32_t lumaWidth, uint32_t lumaHeight, uint32_t chromaWidth,
                   uint32_t chromaHeight, uint32_t bits, uint32_t format) {
    // Without chroma, uOffset and vOffset keep this 0, which u() and v() turn into null.
    std::memset(picture, 0, sizeof *picture);
    const uint32_t bytes = bytesFor(bits);
    picture->tag = YUV_PICTURE_TAG;
    picture->lumaWidth = static_cast<uint16_t>(lumaWidth);
    picture->lumaHeight = static_cast<uint16_t>(lumaHeight);
    picture->lumaSize = lumaWidth * lumaHeight * bytes;
    picture->chromaWidth = static_cast<uint16_t>(chromaWidth);
    picture->chromaHeight = static_cast<uint16_t>(chromaHeight);
    picture->chromaSize = chromaWidth * chromaHeight * bytes;
    picture->bitsPerSample = static_cast<uint16_t>(bits);
    picture->format = static_cast<uint16_t>(format);

    const auto address = reinterpret_cast<uintptr_t>(picture);
    // A header at 16n + 8 gets offset 72, one at 16n gets 80. The offset suits this address only:
    // a copy of the block elsewhere may have its luma plane unaligned.
    picture->lumaOffset = 80 - static_cast<uint32_t>(address % 16);
    uint32_t end = picture->lumaOffset + roundUp8(picture->lumaSize);
    if (picture->chromaSize) {
        picture->uOffset = end;
        end += roundUp8(picture->chromaSize);
        picture->vOffset = end;
        end += roundUp8(picture->chromaSize);
    }
    // 16 x 16 luma with 8 x 8 chroma, 8 bits, luma at 80: u at 336, v at 400, end 464, just what
    // yuvGetSize gives; with luma at 72 the end is 456.
    picture->totalSize = end;
}

YuvPicture* yuvCreate(uint32_t lumaWidth, uint32_t lumaHeight, uint32_t chromaWidth, uint32_t chromaHeight,
                      uint32_t bits, uint32_t format) {
    const uint32_t size = yuvGetSize(lumaWidth, lumaHeight, chromaWidth, chromaHeight, bits);
    if (!size) return nullptr;
    auto* picture = static_cast<YuvPicture*>(std::malloc(size));
    if (picture) yuvFillHeader(picture, lumaWidth, lumaHeight, chromaWidth, chromaHeight, bits, format);
    return picture;
}

}  // namespace quenmark
