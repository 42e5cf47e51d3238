// Scalar references of the MPEG-2 level kernels: single-precision reciprocal, truncation.

#include <algorithm>
#include <cstring>

#include "quantize/quantizeFill.h"

namespace quenmark {

namespace {

// sign(x) * ((min(trunc(|x| * 256 / P), 32767) + 8 saturated) >> 4): |level| <= 2047.
uint64_t mpeg2IntraLevels(int16_t* block, int16_t* levels, const float* reciprocal) {
    uint64_t nonzero = 0;
    for (int i = 0; i < 64; ++i) {
        const int x = block[i];
        const int a = x < 0 ? -x : x;
        int v = static_cast<int>(static_cast<float>(a) * reciprocal[i]);
        v = std::min(v, 32767);
        v = std::min(v + 8, 32767) >> 4;
        levels[i] = static_cast<int16_t>(x < 0 ? -v : v);
        if (v != 0) nonzero |= uint64_t{1} << i;
    }
    std::memset(block, 0, 64 * sizeof(int16_t));
    return nonzero;
}

// trunc(x * 16 / P) limited to -2047..2047 (-2048 has no escape code in MPEG-2).
uint64_t mpeg2InterLevels(int16_t* block, int16_t* levels, const float* reciprocal) {
    uint64_t nonzero = 0;
    for (int i = 0; i < 64; ++i) {
        const int v = static_cast<int>(static_cast<float>(block[i]) * reciprocal[i]);
        levels[i] = static_cast<int16_t>(std::clamp(v, -2047, 2047));
        if (v != 0) nonzero |= uint64_t{1} << i;
    }
    std::memset(block, 0, 64 * sizeof(int16_t));
    return nonzero;
}

}  // namespace

void fillQuantKernelsScalar(QuantKernels& t) {
    t.mpeg2IntraLevels = mpeg2IntraLevels;
    t.mpeg2InterLevels = mpeg2InterLevels;
}

}  // namespace quenmark
