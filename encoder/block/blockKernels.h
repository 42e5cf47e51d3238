#pragma once
// Per-block pixel kernels of the video coders: motion-compensated fetch with half-pel
// interpolation, residuals and their energy, moves between 8-bit planes and 16-bit blocks,
// reconstruction and the variance measure behind the activity classes.
//
// Layouts: a "plane" is a pointer to the block's top-left sample plus a stride in bytes; a
// "byte block" is contiguous rows of 16, 8 or 4 bytes; a "residual" is contiguous 16-bit rows
// of 16 or 8 values; "coefficient blocks" are consecutive 8x8 blocks of 64 values (4x4 blocks
// of 16 values for the 8x8 kernels) in the order top-left, top-right, bottom-left,
// bottom-right. No kernel checks sizes or bounds: callers keep every access inside the plane
// (half-pel fetches read one column and one row beyond the block). Nothing needs alignment.
//
// Arithmetic: half-pel (a + b + 1) >> 1 and (a + b + c + d + 2) >> 2 as MPEG defines them;
// bidirectional average (p + q + 1) >> 1; residual = current - prediction; sums of squares in
// 32 bits; reconstruction saturates to 0..255.

#include <cstdint>

#include "shared/kernelIsa.h"

namespace quenmark {

struct BlockKernels {
    // Prediction fetch: plane -> byte block (16, 8 or 4 bytes per row).
    void (*get16x16_fp)(const uint8_t* plane, uint8_t* block, int stride);
    void (*get16x16_hpX)(const uint8_t* plane, uint8_t* block, int stride);
    void (*get16x16_hpY)(const uint8_t* plane, uint8_t* block, int stride);
    void (*get16x16_hpXY)(const uint8_t* plane, uint8_t* block, int stride);
    void (*get8x8_fp)(const uint8_t* plane, uint8_t* block, int stride);
    void (*get8x8_hpX)(const uint8_t* plane, uint8_t* block, int stride);
    void (*get8x8_hpY)(const uint8_t* plane, uint8_t* block, int stride);
    void (*get8x8_hpXY)(const uint8_t* plane, uint8_t* block, int stride);
    void (*get4x4_fp)(const uint8_t* plane, uint8_t* block, int stride);
    void (*get4x4_hpX)(const uint8_t* plane, uint8_t* block, int stride);
    void (*get4x4_hpY)(const uint8_t* plane, uint8_t* block, int stride);
    void (*get4x4_hpXY)(const uint8_t* plane, uint8_t* block, int stride);

    // Residual of byte blocks; returns the sum of squared residuals.
    uint32_t (*diff16x16_SE)(const uint8_t* current, const uint8_t* prediction, int16_t* residual);
    uint32_t (*diffInterpolated16x16_SE)(const uint8_t* current, const uint8_t* prediction1,
                                         const uint8_t* prediction2, uint8_t* average, int16_t* residual);
    uint32_t (*diff8x8_SE)(const uint8_t* current, const uint8_t* prediction, int16_t* residual);
    uint32_t (*diffInterpolated8x8_SE)(const uint8_t* current, const uint8_t* prediction1,
                                       const uint8_t* prediction2, uint8_t* average, int16_t* residual);

    // Byte block / residual -> coefficient blocks; the MAD forms return the sum of |residual|.
    void (*put16x16_byte2short)(const uint8_t* block, int16_t* coefficients);
    void (*put8x8_byte2short)(const uint8_t* block, int16_t* coefficients);
    uint32_t (*put16x16_MAD)(const int16_t* residual, int16_t* coefficients);
    uint32_t (*put8x8_MAD)(const int16_t* residual, int16_t* coefficients);

    // Plane -> 16-bit block (8 or 4 values per row).
    void (*get8x8_byte2short)(const uint8_t* plane, int16_t* block, int stride);
    void (*get4x4_byte2short)(const uint8_t* plane, int16_t* block, int stride);
    void (*diff8x8_byte2short)(const uint8_t* current, const uint8_t* prediction, int16_t* block, int stride);
    void (*diff4x4_byte2short)(const uint8_t* current, const uint8_t* prediction, int16_t* block, int stride);

    // Writes into a plane.
    void (*zap16x16)(uint8_t* plane, int stride);
    void (*zap8x8)(uint8_t* plane, int stride);
    void (*zap4x4)(uint8_t* plane, int stride);
    void (*put16x16_byte)(const uint8_t* block, uint8_t* plane, int stride);
    void (*put8x8_byte)(const uint8_t* block, uint8_t* plane, int stride);
    void (*put4x4_byte)(const uint8_t* block, uint8_t* plane, int stride);
    void (*interpolate8x8)(const uint8_t* p, const uint8_t* q, uint8_t* plane, int stride);
    void (*interpolate4x4)(const uint8_t* p, const uint8_t* q, uint8_t* plane, int stride);
    void (*put8x8_short2byte)(const int16_t* block, uint8_t* plane, int stride);
    void (*put4x4_short2byte)(const int16_t* block, uint8_t* plane, int stride);
    void (*add8x8_short2byte)(const int16_t* block, uint8_t* plane, int stride);
    void (*add4x4_short2byte)(const int16_t* block, uint8_t* plane, int stride);

    // Sum of x^2 minus (floor(sum of x / 16))^2 over 16x16 (over 8x8 with / 8).
    uint32_t (*varFrame16x16)(const uint8_t* plane, int stride);
    uint32_t (*varFrame8x8)(const uint8_t* plane, int stride);
};

// The table every caller uses, chosen once from the processor's features.
const BlockKernels& blockKernels();

// The table the dispatch would use with `isa` as the highest level (lower levels' entries where
// it has no own version), or null when the level is not available here. For tests and
// benchmarks.
const BlockKernels* blockKernelsFor(KernelIsa isa);

// Named entry points through the chosen table.
inline void get16x16_fp(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get16x16_fp(p, b, s);
}
inline void get16x16_hpX(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get16x16_hpX(p, b, s);
}
inline void get16x16_hpY(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get16x16_hpY(p, b, s);
}
inline void get16x16_hpXY(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get16x16_hpXY(p, b, s);
}
inline void get8x8_fp(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get8x8_fp(p, b, s);
}
inline void get8x8_hpX(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get8x8_hpX(p, b, s);
}
inline void get8x8_hpY(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get8x8_hpY(p, b, s);
}
inline void get8x8_hpXY(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get8x8_hpXY(p, b, s);
}
inline void get4x4_fp(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get4x4_fp(p, b, s);
}
inline void get4x4_hpX(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get4x4_hpX(p, b, s);
}
inline void get4x4_hpY(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get4x4_hpY(p, b, s);
}
inline void get4x4_hpXY(const uint8_t* p, uint8_t* b, int s) {
    blockKernels().get4x4_hpXY(p, b, s);
}
inline uint32_t diff16x16_SE(const uint8_t* c, const uint8_t* p, int16_t* r) {
    return blockKernels().diff16x16_SE(c, p, r);
}
inline uint32_t diffInterpolated16x16_SE(const uint8_t* c, const uint8_t* p1, const uint8_t* p2, uint8_t* a,
                                         int16_t* r) {
    return blockKernels().diffInterpolated16x16_SE(c, p1, p2, a, r);
}
inline uint32_t diff8x8_SE(const uint8_t* c, const uint8_t* p, int16_t* r) {
    return blockKernels().diff8x8_SE(c, p, r);
}
inline uint32_t diffInterpolated8x8_SE(const uint8_t* c, const uint8_t* p1, const uint8_t* p2, uint8_t* a,
                                       int16_t* r) {
    return blockKernels().diffInterpolated8x8_SE(c, p1, p2, a, r);
}
inline void put16x16_byte2short(const uint8_t* b, int16_t* c) {
    blockKernels().put16x16_byte2short(b, c);
}
inline void put8x8_byte2short(const uint8_t* b, int16_t* c) {
    blockKernels().put8x8_byte2short(b, c);
}
inline uint32_t put16x16_MAD(const int16_t* r, int16_t* c) {
    return blockKernels().put16x16_MAD(r, c);
}
inline uint32_t put8x8_MAD(const int16_t* r, int16_t* c) {
    return blockKernels().put8x8_MAD(r, c);
}
inline void get8x8_byte2short(const uint8_t* p, int16_t* b, int s) {
    blockKernels().get8x8_byte2short(p, b, s);
}
inline void get4x4_byte2short(const uint8_t* p, int16_t* b, int s) {
    blockKernels().get4x4_byte2short(p, b, s);
}
inline void diff8x8_byte2short(const uint8_t* c, const uint8_t* p, int16_t* b, int s) {
    blockKernels().diff8x8_byte2short(c, p, b, s);
}
inline void diff4x4_byte2short(const uint8_t* c, const uint8_t* p, int16_t* b, int s) {
    blockKernels().diff4x4_byte2short(c, p, b, s);
}
inline void zap16x16(uint8_t* p, int s) {
    blockKernels().zap16x16(p, s);
}
inline void zap8x8(uint8_t* p, int s) {
    blockKernels().zap8x8(p, s);
}
inline void zap4x4(uint8_t* p, int s) {
    blockKernels().zap4x4(p, s);
}
inline void put16x16_byte(const uint8_t* b, uint8_t* p, int s) {
    blockKernels().put16x16_byte(b, p, s);
}
inline void put8x8_byte(const uint8_t* b, uint8_t* p, int s) {
    blockKernels().put8x8_byte(b, p, s);
}
inline void put4x4_byte(const uint8_t* b, uint8_t* p, int s) {
    blockKernels().put4x4_byte(b, p, s);
}
inline void interpolate8x8(const uint8_t* a, const uint8_t* b, uint8_t* p, int s) {
    blockKernels().interpolate8x8(a, b, p, s);
}
inline void interpolate4x4(const uint8_t* a, const uint8_t* b, uint8_t* p, int s) {
    blockKernels().interpolate4x4(a, b, p, s);
}
inline void put8x8_short2byte(const int16_t* b, uint8_t* p, int s) {
    blockKernels().put8x8_short2byte(b, p, s);
}
inline void put4x4_short2byte(const int16_t* b, uint8_t* p, int s) {
    blockKernels().put4x4_short2byte(b, p, s);
}
inline void add8x8_short2byte(const int16_t* b, uint8_t* p, int s) {
    blockKernels().add8x8_short2byte(b, p, s);
}
inline void add4x4_short2byte(const int16_t* b, uint8_t* p, int s) {
    blockKernels().add4x4_short2byte(b, p, s);
}
inline uint32_t varFrame16x16(const uint8_t* p, int s) {
    return blockKernels().varFrame16x16(p, s);
}
inline uint32_t varFrame8x8(const uint8_t* p, int s) {
    return blockKernels().varFrame8x8(p, s);
}

}  // namespace quenmark
