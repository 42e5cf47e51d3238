// SSE2 analysis windowing: the sums of neighbouring k side by side, two per register and four
// registers at a time, each lane in the reference's order.

#include <emmintrin.h>

#include "audioEncoder/analysisKernelsFill.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace {

// newest[-j] and newest[-j - 1] in lanes 0 and 1.
inline __m128d samples(const double* newest, int j) {
    const __m128d v = _mm_loadu_pd(newest - j - 1);
    return _mm_shuffle_pd(v, v, 1);
}

void windowSums(const double* newest, const double* window, double* y) {
    for (int k = 0; k < 64; k += 8) {
        __m128d s[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
        for (int j = k; j < 512; j += 64)
            for (int l = 0; l < 4; ++l)
                s[l] = _mm_add_pd(s[l],
                                  _mm_mul_pd(_mm_loadu_pd(window + j + 2 * l), samples(newest, j + 2 * l)));
        for (int l = 0; l < 4; ++l)
            _mm_storeu_pd(y + k + 2 * l, s[l]);
    }
}

}  // namespace

void fillAnalysisKernelsSse2(AnalysisKernels& t) {
    t.windowSums = windowSums;
}

}  // namespace TVS_ISA_NAMESPACE
