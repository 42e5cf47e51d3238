#pragma once
// Forward and inverse transforms of the coefficient pictures, in place.
//
// 8x8 blocks: 64 signed 16-bit values in natural order (index 8 * row + column; for
// coefficients row = vertical frequency v, column = horizontal frequency u), normalised as
// F(u,v) = C(u) C(v) / 4 * sum f(x,y) cos((2x+1)u pi/16) cos((2y+1)v pi/16), so a flat block of
// value s gives F(0,0) = 8s. Two pairs, chosen by fdctMode:
//   0: the full 8x8 transform; the inverse meets the IEEE 1180 accuracy limits.
//   1: the reduced transform: the forward pass keeps only the 4x4 low-frequency corner (the rest
//      is 0); the inverse reads that corner and only the sign of position 63 (the +1 that
//      mismatch control adds), which it includes exactly.
// A block transformed by one mode's forward pass must be quantised by that mode's quantisers
// and rebuilt by that mode's inverse.
//
// 4x4 blocks of the reduced 4x4 coder: 16 values; the forward input is in natural order
// (4 * row + column) and its output stores horizontal frequency u and vertical frequency v at
// 4u + v, scaled to 4 X(u,v) k(u) k(v) with X the unnormalised 4x4 DCT-II and
// k = (1, 1/cos(pi/8), sqrt 2, 1/cos(3 pi/8)) (a flat block of s gives 64 s). The inverse
// takes that layout at a quarter of that scale (as the 4x4 dequantiser produces it) and
// returns samples in natural order.

#include <cstddef>
#include <cstdint>

#include "shared/kernelIsa.h"

namespace quenmark {

struct DctKernels {
    // Each transforms `count` consecutive blocks in place.
    void (*fwddct_8x8[2])(int16_t* blocks, size_t count);  // by fdctMode
    void (*revdct_8x8[2])(int16_t* blocks, size_t count);
    void (*fwddct_4x4)(int16_t* blocks, size_t count);
    void (*revdct_4x4)(int16_t* blocks, size_t count);
};

const DctKernels& dctKernels();
// The table with `isa` as the highest level; null when the level is not available here.
const DctKernels* dctKernelsFor(KernelIsa isa);

// Whole coefficient pictures: 6 blocks per macroblock. A fdctMode other than 1 means 0.
void startForwardDCT(int16_t* coefficients, int macroblocks, int fdctMode);
void startInverseDCT(int16_t* coefficients, int macroblocks, int fdctMode);
void startForwardDCT4x4_sse(int16_t* coefficients, int macroblocks);
void startInverseDCT4x4_sse(int16_t* coefficients, int macroblocks);

}  // namespace quenmark
