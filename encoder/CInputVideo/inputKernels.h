#pragma once
// Row kernels of the video input conversions. Each has a scalar reference; SSE2 and AVX2
// versions replace entries of the table in rising ISA order when the processor has them.
// Widths are in pixels and even; no kernel reads or writes outside the rows it is given.

#include <cstdint>

#include "shared/kernelIsa.h"

namespace quenmark {

// Packed 4:2:2 (YUY2 or UYVY) lines to planar rows. Averages are rounded: (a + b + 1) / 2.
struct PackedRowKernels {
    // The luma of one line.
    void (*luma)(const uint8_t* line, uint8_t* y, uint32_t width);
    // The luma of the rounded average of two lines.
    void (*lumaAverage)(const uint8_t* a, const uint8_t* b, uint8_t* y, uint32_t width);
    // The chroma of one line: width / 2 samples each of U and V.
    void (*chroma)(const uint8_t* line, uint8_t* u, uint8_t* v, uint32_t width);
    // The chroma of the rounded average of two lines.
    void (*chromaAverage)(const uint8_t* a, const uint8_t* b, uint8_t* u, uint8_t* v, uint32_t width);
};

// RGB rows (bytes B, G, R first; 3 or 4 bytes per pixel) with the fixed-point BT.601 weights.
struct RgbRowKernels {
    // Y of every pixel of a row.
    void (*luma)(const uint8_t* row, uint8_t* y, uint32_t width);
    // Y of every pixel, and U and V of every odd pixel (width / 2 each): the row is the
    // lower row of a 2 x 2 block.
    void (*lumaChroma)(const uint8_t* row, uint8_t* y, uint8_t* u, uint8_t* v, uint32_t width);
};

struct InputKernels {
    PackedRowKernels yuy2;
    PackedRowKernels uyvy;
    RgbRowKernels rgb24;
    RgbRowKernels rgb32;
};

// The table for this processor (QUENMARK_NOSIMD=1 keeps the scalar entries), chosen once.
const InputKernels& inputKernels();
// The table with `isa` as the highest level, for tests and benchmarks; null when the level is
// not available here.
const InputKernels* inputKernelsFor(KernelIsa isa);

// The levels' own fill functions, each overwriting what it implements; each level's in that
// level's namespace (tvs_isa_sources).
void fillInputKernelsScalar(InputKernels& table);
namespace sse2 {
void fillInputKernelsSse2(InputKernels& table);
}
namespace avx2 {
void fillInputKernelsAvx2(InputKernels& table);
}

// The RGB weights: 16-bit fixed point with 15 fraction bits, scaled by 220/256 (Y) and
// 225/256 (U, V) to the studio ranges.
namespace rgbweights {
inline constexpr int32_t YR = 9798, YG = 19235, YB = 3736;
inline constexpr int32_t UR = -5505, UG = -10813, UB = 16318;
inline constexpr int32_t VR = 16285, VG = -13631, VB = -2645;
}  // namespace rgbweights

}  // namespace quenmark
