#pragma once
// Sums of absolute differences for the motion searches. Every kernel returns a sum scaled as
// if all pixels of the compared area had been used: the sub-sampled forms multiply by the
// ratio of area to samples (x8 for 32 of 256, x4 for 64 of 256, x8 for 16 of 64 samples of
// an 8x8 area). No unscaled sum exceeds 16 bits, nor does any scaled one.
//
// Sample patterns (columns counted from the block's left edge):
//  - sub32: row k of rows 0..7, and again of rows 8..15, uses columns c and c + 8 with
//    c = 2, 6, 0, 4, 1, 5, 3, 7 for k = 0..7;
//  - sub64: in each group of rows 4j..4j+3, row 4j uses columns 1, 5, 9, 13, row 4j+1
//    columns 2, 6, 10, 14, row 4j+2 columns 0, 4, 8, 12, row 4j+3 columns 3, 7, 11, 15;
//  - 8x8 sub32: row k uses columns c and (c + 4) mod 8 with c as for sub32, so that the
//    kernel stays inside its 8x8 area (the area may end at the plane's last byte).
//
// The "gathered" current block of the _MB forms holds the block's samples packed without gaps:
// for sub32 two groups of 16 bytes (rows 0..7 and rows 8..15), for sub64 four groups (rows
// 4j..4j+3); byte i of a group is the group's one sample in column i. Every ISA level writes
// and reads the same layout.

#include <cstddef>
#include <cstdint>

#include "shared/kernelIsa.h"

namespace quenmark {

namespace dfd {

inline constexpr int kGatheredSub32 = 32;
inline constexpr int kGatheredSub64 = 64;

struct DfdKernels {
    // A contiguous 16x16 block (rows of 16 bytes) against a reference block at a stride.
    uint32_t (*dfd16x16)(const uint8_t* block, const uint8_t* ref, ptrdiff_t stride);
    // Two 16x16 blocks at the same stride, sub32 samples.
    uint32_t (*dfd16x16_sub32)(const uint8_t* cur, const uint8_t* ref, ptrdiff_t stride);
    // Gathers the 32 sub32 samples of a 16x16 block once, for many dfd16x16_sub32_MB calls.
    void (*setInput_dfd16x16_sub32_sse)(const uint8_t* cur, ptrdiff_t stride, uint8_t* gathered);
    uint32_t (*dfd16x16_sub32_MB)(const uint8_t* gathered, const uint8_t* ref, ptrdiff_t stride);
    // Gathers the 64 sub64 samples of a 16x16 block.
    void (*setInput_dfd16x16_sub64_sse)(const uint8_t* cur, ptrdiff_t stride, uint8_t* gathered);
    uint32_t (*dfd16x16_sub64_MB)(const uint8_t* gathered, const uint8_t* ref, ptrdiff_t stride);
    // The gathered sub64 samples against the rounded average (a + b + 1) / 2 of two
    // reference blocks at the same stride.
    uint32_t (*did16x16_sub64_MB)(const uint8_t* gathered, const uint8_t* refA, const uint8_t* refB,
                                  ptrdiff_t stride);
    // Two 8x8 areas at the same stride, 16 samples.
    uint32_t (*dfd8x8_sub32)(const uint8_t* cur, const uint8_t* ref, ptrdiff_t stride);
    // The full 16x16 SAD of the block at cur against count reference blocks at refs[0..count-1],
    // all at one stride: errors[i] for refs[i]. One call for all of a search's candidates keeps
    // the block in registers, read from its picture (no copy to wait on).
    void (*dfd16x16_many)(const uint8_t* cur, const uint8_t* const* refs, int count, ptrdiff_t stride,
                          uint32_t* errors);
};

// The table in use: filled once, in rising ISA order, from platform::simdFeatures().
const DfdKernels& dfdKernels();

// One ISA level's table, for the equality tests and benchmarks. Null when the processor (or
// QUENMARK_NOSIMD) does not allow the level; the scalar reference always exists. Entries a
// level does not improve on are those of the level below.
const DfdKernels* dfdKernelsFor(KernelIsa isa);

// Per-level tables, defined in their own translation units.
const DfdKernels& dfdScalarKernels();
}  // namespace dfd

// Each level's table in that level's namespace (tvs_isa_sources).
namespace sse2::dfd {
const quenmark::dfd::DfdKernels& dfdSse2Kernels();
}
namespace avx2::dfd {
const quenmark::dfd::DfdKernels& dfdAvx2Kernels();
}

}  // namespace quenmark
