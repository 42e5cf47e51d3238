#pragma once
// A flat field of motion vectors, one or more entries per macroblock in raster order,
// behind a 24-byte header; offsets are from the header's start.

#include <cstddef>
#include <cstdint>

namespace quenmark {

inline constexpr uint32_t MOTION_VECTOR_FIELD_TAG = 0x56454320;
inline constexpr uint32_t MOTION_VECTOR_FIELD_HEADER_SIZE = 24;

struct MotionVector {
    int16_t x;      // horizontal component
    int16_t y;      // vertical component
    int32_t error;  // sum of absolute differences of the match
};

static_assert(sizeof(MotionVector) == 8);
static_assert(offsetof(MotionVector, x) == 0);
static_assert(offsetof(MotionVector, y) == 2);
static_assert(offsetof(MotionVector, error) == 4);

struct MotionVectorField {
    uint32_t tag;        // MOTION_VECTOR_FIELD_TAG
    uint32_t totalSize;  // entries per macroblock x 8 x macroblocks + 24
    uint16_t width;      // macroblocks
    uint16_t height;     // macroblocks
    uint32_t macroblocks;
    uint32_t entriesPerMacroblock;  // 1 in the video chain
    uint32_t entryOffset;           // 24

    MotionVector* entries() {
        return reinterpret_cast<MotionVector*>(reinterpret_cast<uint8_t*>(this) + entryOffset);
    }
    const MotionVector* entries() const {
        return reinterpret_cast<const MotionVector*>(reinterpret_cast<const uint8_t*>(this) + entryOffset);
    }
    // Entry e of the macroblock at column mx, row my.
    MotionVector& at(uint32_t mx, uint32_t my, uint32_t e = 0) {
        return entries()[(my * width + mx) * entriesPerMacroblock + e];
    }
    const MotionVector& at(uint32_t mx, uint32_t my, uint32_t e = 0) const {
        return entries()[(my * width + mx) * entriesPerMacroblock + e];
    }
};

static_assert(sizeof(MotionVectorField) == 24);
static_assert(offsetof(MotionVectorField, tag) == 0);
static_assert(offsetof(MotionVectorField, totalSize) == 4);
static_assert(offsetof(MotionVectorField, width) == 8);
static_assert(offsetof(MotionVectorField, height) == 10);
static_assert(offsetof(MotionVectorField, macroblocks) == 12);
static_assert(offsetof(MotionVectorField, entriesPerMacroblock) == 16);
static_assert(offsetof(MotionVectorField, entryOffset) == 20);

// Total bytes of a field of width x height macroblocks; 0 when empty.
uint32_t vectorGetSize(uint32_t width, uint32_t height, uint32_t entries);
// Fills the header; the entries are left as they are.
void vectorFillHeader(MotionVectorField* field, uint32_t width, uint32_t height, uint32_t entries);
// malloc's and fills a field; null when empty or out of memory.
MotionVectorField* vectorCreate(uint32_t width, uint32_t height, uint32_t entries);

}  // namespace quenmark
