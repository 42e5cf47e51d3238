#pragma once
// The block in which every picture travels down the video chain: a 32-byte table of
// offsets, then the picture, four motion vector fields and the macroblock information
// picture. Flat, so that it passes between threads and frees with one free().

#include <cstddef>
#include <cstdint>

#include "dataFormat/MotionVectorField.h"
#include "dataFormat/YuvPicture.h"

namespace quenmark {

inline constexpr uint32_t VIDEO_FRAME_HEADER_SIZE = 32;

// The four vector fields, in the order of the header.
enum VectorFieldIndex : uint32_t {
    VECTORS_FORWARD = 0,
    VECTORS_BACKWARD = 1,
    VECTORS_BIDIRECTIONAL_FORWARD = 2,   // forward half of the bidirectional candidate
    VECTORS_BIDIRECTIONAL_BACKWARD = 3,  // its backward half
};

// Rows of the macroblock information picture: one activity class per macroblock each.
enum MacroblockInfoRow : uint32_t {
    INFO_INTRA_ACTIVITY = 0,
    INFO_FORWARD_ACTIVITY = 1,
    INFO_BACKWARD_ACTIVITY = 2,
    INFO_BIDIRECTIONAL_ACTIVITY = 3,
};
inline constexpr uint32_t MACROBLOCK_INFO_ROWS = 4;

struct VideoFrameBuffer {
    uint32_t totalSize;        // of the whole block
    uint32_t pictureOffset;    // 32
    uint32_t vectorOffset[4];  // VectorFieldIndex order; 0 in a dummy picture
    uint32_t infoOffset;       // macroblock information picture; 0 in a dummy picture
    uint32_t reserved;         // 0

    uint8_t* base() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* base() const { return reinterpret_cast<const uint8_t*>(this); }
    YuvPicture* picture() { return reinterpret_cast<YuvPicture*>(base() + pictureOffset); }
    const YuvPicture* picture() const { return reinterpret_cast<const YuvPicture*>(base() + pictureOffset); }
    MotionVectorField* vectors(VectorFieldIndex i) {
        return vectorOffset[i] ? reinterpret_cast<MotionVectorField*>(base() + vectorOffset[i]) : nullptr;
    }
    const MotionVectorField* vectors(VectorFieldIndex i) const {
        return vectorOffset[i] ? reinterpret_cast<const MotionVectorField*>(base() + vectorOffset[i])
                               : nullptr;
    }
    YuvPicture* info() { return infoOffset ? reinterpret_cast<YuvPicture*>(base() + infoOffset) : nullptr; }
    const YuvPicture* info() const {
        return infoOffset ? reinterpret_cast<const YuvPicture*>(base() + infoOffset) : nullptr;
    }
    // Row r (MacroblockInfoRow) of the information picture: one byte per macroblock.
    uint8_t* infoRow(uint32_t r) {
        YuvPicture* p = info();
        return p ? p->luma() + r * p->lumaWidth : nullptr;
    }
};

static_assert(sizeof(VideoFrameBuffer) == 32);
static_assert(offsetof(VideoFrameBuffer, totalSize) == 0);
static_assert(offsetof(VideoFrameBuffer, pictureOffset) == 4);
static_assert(offsetof(VideoFrameBuffer, vectorOffset) == 8);
static_assert(offsetof(VideoFrameBuffer, infoOffset) == 24);
static_assert(offsetof(VideoFrameBuffer, reserved) == 28);

// Bytes of a block for a W x H picture (4:2:0, 8 bits) with macroblocks of mbSize (16, or 8
// for the reduced 4x4 coding); 0 when a part would be empty.
uint32_t videoFrameGetSize(uint32_t width, uint32_t height, uint32_t mbSize);

// Lays out every part of a block of videoFrameGetSize bytes: the table, the picture header,
// the four vector field headers and the information picture header. Vector entries and
// planes are left as they are: each stage writes what the picture type needs.
void videoFrameFillHeader(VideoFrameBuffer* buffer, uint32_t width, uint32_t height, uint32_t mbSize);

// malloc's and lays out a block; null when the size is 0 or out of memory.
VideoFrameBuffer* videoFrameCreate(uint32_t width, uint32_t height, uint32_t mbSize);

}  // namespace quenmark
