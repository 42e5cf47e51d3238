/*
 * Maps activity measures to class numbers from 0 to 49 and lays the classes out as rows of an
 * information plane. The value of varFrame8x8 for a luma area, or the error stored in a vector
 * field entry, is looked up in one of two ascending threshold tables. activity4x4 drives this: it
 * writes the intra row, then a row for each field that is given, with the backward field written
 * twice.
 */
#include "motion/activity4x4.h"

#include <cstddef>
#include <cstring>

#include "block/blockKernels.h"

namespace quenmark {

const uint32_t intraActivityThresholds4x4[50] = {
    4,     5,     7,     8,     10,     13,     17,     21,     27,     34,     43,     54,    69,
    87,    111,   140,   178,   225,    285,    362,    458,    581,    737,    934,    1183,  1500,
    1901,  2410,  3055,  3872,  4909,   6222,   7887,   9998,   12673,  16064,  20362,  25810, 32716,
    41470, 52567, 66633, 84462, 107061, 135709, 172022, 218051, 276397, 350354, 444102,
};

const uint32_t interActivityThresholds4x4[50] = {
    4,   5,   5,   6,   7,   8,   9,   10,  11,  13,   15,   17,   19,   21,   24,   28,   32,
    36,  41,  47,  53,  60,  68,  78,  89,  101, 115,  130,  148,  169,  192,  219,  249,  283,
    322, 367, 417, 474, 540, 614, 699, 796, 905, 1030, 1172, 1334, 1518, 1727, 1965, 2236,
};

namespace {

// The scan runs from the top down, so the table must ascend. Entry 0 is not compared: whatever
// lies below table[1] is class 0. With the intra table, 9 is below 10 (entry 4) but not below 8
// (entry 3), so it gets class 3.
uint8_t classOf(const uint32_t (&table)[50], uint32_t v) {
    for (int n = 49; n >= 1; --n)
        if (v >= table[n]) return static_cast<uint8_t>(n);
    return 0;
}

}  // namespace

uint8_t quantizeIntraActivity4x4(uint32_t v) {
    return classOf(intraActivityThresholds4x4, v);
}

uint8_t quantizeInterActivity4x4(uint32_t v) {
    return classOf(interActivityThresholds4x4, v);
}

void intraActivityProgressive4x4(const uint8_t* luma, int stride, int mbWidth, int mbHeight,
                                 uint8_t* classes) {
    for (int y = 0; y < mbHeight; ++y)
        for (int x = 0; x < mbWidth; ++x)
            *classes++ = quantizeIntraActivity4x4(
                varFrame8x8(luma + static_cast<ptrdiff_t>(8 * y) * stride + 8 * x, stride));
}

void interActivityProgressive4x4(const uint8_t* entries, int macroblocks, uint8_t* classes) {
    for (int i = 0; i < macroblocks; ++i) {
        int32_t error;
        // The error is the second half of the 8-byte entry; memcpy reads it whatever the alignment
        // of entries.
        std::memcpy(&error, entries + 8 * static_cast<size_t>(i) + 4, sizeof error);
        // Without the clamp a negative error would turn into a huge unsigned value and land in
        // class 49 instead of 0.
        classes[i] = quantizeInterActivity4x4(error < 0 ? 0u : static_cast<uint32_t>(error));
    }
}

void activity4x4(const uint8_t* luma, int lumaStride, int mbWidth, int mbHeight, const uint8_t* forward,
                 const uint8_t* backward, uint8_t* info, int infoStride) {
    const int macroblocks = mbWidth * mbHeight;
    intraActivityProgressive4x4(luma, lumaStride, mbWidth, mbHeight, info);
    // row is the next free row. Without a forward field the backward classes move up into rows 1
    // and 2.
    int row = 1;
    if (forward)
        interActivityProgressive4x4(forward, macroblocks, info + static_cast<ptrdiff_t>(row++) * infoStride);
    if (backward) {
        interActivityProgressive4x4(backward, macroblocks, info + static_cast<ptrdiff_t>(row++) * infoStride);
        interActivityProgressive4x4(backward, macroblocks, info + static_cast<ptrdiff_t>(row) * infoStride);
    }
}

}  // namespace quenmark
