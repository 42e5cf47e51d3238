#pragma once
// A flat planar picture: a 64-byte header followed by its planes, all offsets from the
// header's start, so that the block moves between threads and frees with one call.

#include <cstddef>
#include <cstdint>

namespace quenmark {

inline constexpr uint32_t YUV_PICTURE_TAG = 0x59555620;
inline constexpr uint32_t YUV_PICTURE_HEADER_SIZE = 64;

struct YuvPicture {
    uint32_t tag;               // YUV_PICTURE_TAG
    uint32_t totalSize;         // header start to the end of the last plane (64 for a header alone)
    uint16_t lumaWidth;         // samples
    uint16_t lumaHeight;        // lines
    uint32_t lumaSize;          // bytes
    uint16_t chromaWidth;       // 0 without chroma
    uint16_t chromaHeight;      // 0 without chroma
    uint32_t chromaSize;        // bytes of each chroma plane
    uint16_t bitsPerSample;     // 8, 16 or 32
    uint16_t format;            // 1 for the video coder's 16-bit coefficient pictures, else 0
    uint32_t frameNumber;       // the host's display number
    uint32_t flags;             // PictureFlags
    uint16_t forwardDistance;   // frames back to the forward reference anchor, 0 = none
    uint16_t backwardDistance;  // frames on to the backward reference anchor, 0 = none
    uint8_t reserved[8];
    uint32_t temporalReference;
    uint32_t lumaOffset;
    uint32_t uOffset;  // 0 without chroma
    uint32_t vOffset;  // 0 without chroma

    uint8_t* base() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* base() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* luma() { return base() + lumaOffset; }
    const uint8_t* luma() const { return base() + lumaOffset; }
    uint8_t* u() { return uOffset ? base() + uOffset : nullptr; }
    const uint8_t* u() const { return uOffset ? base() + uOffset : nullptr; }
    uint8_t* v() { return vOffset ? base() + vOffset : nullptr; }
    const uint8_t* v() const { return vOffset ? base() + vOffset : nullptr; }
    uint32_t bytesPerSample() const { return bitsPerSample / 8u; }
    // Rows are packed: the stride is the width in bytes.
    uint32_t lumaStride() const { return lumaWidth * bytesPerSample(); }
    uint32_t chromaStride() const { return chromaWidth * bytesPerSample(); }
};

static_assert(sizeof(YuvPicture) == 64);
static_assert(offsetof(YuvPicture, tag) == 0);
static_assert(offsetof(YuvPicture, totalSize) == 4);
static_assert(offsetof(YuvPicture, lumaWidth) == 8);
static_assert(offsetof(YuvPicture, lumaHeight) == 10);
static_assert(offsetof(YuvPicture, lumaSize) == 12);
static_assert(offsetof(YuvPicture, chromaWidth) == 16);
static_assert(offsetof(YuvPicture, chromaHeight) == 18);
static_assert(offsetof(YuvPicture, chromaSize) == 20);
static_assert(offsetof(YuvPicture, bitsPerSample) == 24);
static_assert(offsetof(YuvPicture, format) == 26);
static_assert(offsetof(YuvPicture, frameNumber) == 28);
static_assert(offsetof(YuvPicture, flags) == 32);
static_assert(offsetof(YuvPicture, forwardDistance) == 36);
static_assert(offsetof(YuvPicture, backwardDistance) == 38);
static_assert(offsetof(YuvPicture, reserved) == 40);
static_assert(offsetof(YuvPicture, temporalReference) == 48);
static_assert(offsetof(YuvPicture, lumaOffset) == 52);
static_assert(offsetof(YuvPicture, uOffset) == 56);
static_assert(offsetof(YuvPicture, vOffset) == 60);

// Bytes to allocate for a picture of these dimensions (room for the 16-byte alignment of
// the luma plane included); 0 for a bit width other than 8, 16, 32 or an empty luma plane.
uint32_t yuvGetSize(uint32_t lumaWidth, uint32_t lumaHeight, uint32_t chromaWidth, uint32_t chromaHeight,
                    uint32_t bits);

// Clears the header and lays the planes out behind it: the luma plane on the next 16-byte
// boundary 65 to 80 bytes on, each chroma plane after the previous plane rounded up to 8.
// The header must be 4-byte aligned and have yuvGetSize bytes behind it.
void yuvFillHeader(YuvPicture* picture, uint32_t lumaWidth, uint32_t lumaHeight, uint32_t chromaWidth,
                   uint32_t chromaHeight, uint32_t bits, uint32_t format);

// malloc's yuvGetSize bytes and fills the header; null when the size is 0 or the allocation fails.
YuvPicture* yuvCreate(uint32_t lumaWidth, uint32_t lumaHeight, uint32_t chromaWidth, uint32_t chromaHeight,
                      uint32_t bits, uint32_t format);

}  // namespace quenmark
