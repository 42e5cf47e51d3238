#pragma once
// Fillers of the transform table, one per instruction-set level, and the fixed-point
// matrices the 8x8 versions share.

#include "dct/dct.h"

namespace quenmark {

void fillDctKernelsScalar(DctKernels& table);
// Each level's filler lives in that level's namespace (tvs_isa_sources).
namespace sse2 {
void fillDctKernelsSse2(DctKernels& table);
}
namespace avx2 {
void fillDctKernelsAvx2(DctKernels& table);
}

// 8x8 transforms as two passes of an 8-point matrix product over the columns of the block,
// with a transpose after each pass. Products are exact 32-bit sums of 16-bit values times
// 16-bit constants (2^15 scale); each output takes (S_lo >> 1) + (S_hi >> 1) + round, shifted
// and saturated to 16 bits, where S_lo sums the products of inputs 0..3 and S_hi of inputs
// 4..7 (each half stays inside 32 bits for every 16-bit input).
namespace dct8 {
// kInverse[k][n]: weight of input frequency k in output sample n; the forward matrix is its
// transpose.
extern const int16_t kInverse[8][8];
extern const int16_t kForward[8][8];
// Pass 1 keeps kFraction bits below the unit of the final scale.
constexpr int kFraction = 4;
constexpr int kShiftPass1 = 15 - kFraction - 1;  // after the halving
constexpr int kShiftPass2 = 15 + kFraction - 1;
}  // namespace dct8

}  // namespace quenmark
