#pragma once
// Row kernels of the video input conversions. Each has a scalar reference; SSE2 and AVX2
// versions replace entries of the table in rising ISA order when the processor has them.
// Widths are in pixels and even; no kernel reads or writes outside the rows it is given.

#include <cstdint>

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

enum class SimdLevel { Scalar, Sse2, Avx2 };

// The table for this processor (QUENMARK_NOSIMD=1 keeps the scalar entries), chosen once.
const InputKernels& inputKernels();

// The table filled up to a level, for tests and benchmarks; a level the processor lacks
// (or that has no kernels of its own) leaves the entries of the level below.
InputKernels inputKernelsAt(SimdLevel level);

// Whether the processor (ignoring QUENMARK_NOSIMD) runs a level.
bool simdLevelAvailable(SimdLevel level);

// The levels' own fill functions, each overwriting what it implements.
void fillInputKernelsScalar(InputKernels& table);
void fillInputKernelsSse2(InputKernels& table);
void fillInputKernelsAvx2(InputKernels& table);

// The RGB weights: 16-bit fixed point with 15 fraction bits, scaled by 220/256 (Y) and
// 225/256 (U, V) to the studio ranges.
namespace rgbweights {
inline constexpr int32_t YR = 9798, YG = 19235, YB = 3736;
inline constexpr int32_t UR = -5505, UG = -10813, UB = 16318;
inline constexpr int32_t VR = 16285, VG = -13631, VB = -2645;
}  // namespace rgbweights

}  // namespace quenmark
