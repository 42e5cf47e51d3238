// AVX2 analysis windowing: four neighbouring sums per register, four registers at a time, each
// lane in the reference's order (separate multiply and add: no fused form).

#include <immintrin.h>

#include "audioEncoder/analysisKernelsFill.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace {

// newest[-j - 3 .. -j] reversed: newest[-j - i] in lane i.
inline __m256d samples(const double* newest, int j) {
    return _mm256_permute4x64_pd(_mm256_loadu_pd(newest - j - 3), 0x1B);
}

void windowSums(const double* newest, const double* window, double* y) {
    for (int k = 0; k < 64; k += 16) {
        __m256d s[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
        for (int j = k; j < 512; j += 64)
            for (int l = 0; l < 4; ++l)
                s[l] = _mm256_add_pd(
                    s[l], _mm256_mul_pd(_mm256_loadu_pd(window + j + 4 * l), samples(newest, j + 4 * l)));
        for (int l = 0; l < 4; ++l)
            _mm256_storeu_pd(y + k + 4 * l, s[l]);
    }
}

}  // namespace

void fillAnalysisKernelsAvx2(AnalysisKernels& t) {
    t.windowSums = windowSums;
}

}  // namespace TVS_ISA_NAMESPACE
