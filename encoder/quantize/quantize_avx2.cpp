// AVX2 versions of the MPEG-2 level kernels: sixteen coefficients per step, the same
// single-precision products and truncation as the scalar reference.

#include <immintrin.h>

#include "quantize/quantizeFill.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace {

inline __m256i truncProduct(__m256i v, const float* reciprocal) {
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_loadu_ps(reciprocal)));
}

// Two vectors of eight 32-bit values back to sixteen 16-bit values in their order (the pack
// works per 128-bit lane).
inline __m256i pack(__m256i lo, __m256i hi) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
}

inline __m256i intraStep(const int16_t* block, const float* reciprocal) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i lo = _mm256_abs_epi32(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(x)));
    const __m256i hi = _mm256_abs_epi32(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(x, 1)));
    // Saturating pack and add keep the magnitude below 32768 before the shift.
    const __m256i v = _mm256_srai_epi16(
        _mm256_adds_epi16(pack(truncProduct(lo, reciprocal), truncProduct(hi, reciprocal + 8)),
                          _mm256_set1_epi16(8)),
        4);
    return _mm256_sign_epi16(v, x);
}

inline __m256i interStep(const int16_t* block, const float* reciprocal) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i lo = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(x));
    const __m256i hi = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(x, 1));
    const __m256i v = pack(truncProduct(lo, reciprocal), truncProduct(hi, reciprocal + 8));
    return _mm256_max_epi16(_mm256_min_epi16(v, _mm256_set1_epi16(2047)), _mm256_set1_epi16(-2047));
}

template <__m256i (*Step)(const int16_t*, const float*)>
uint64_t levelsOf(int16_t* block, int16_t* levels, const float* reciprocal) {
    const __m256i zero = _mm256_setzero_si256();
    // An all-zero block (common after exact predictions) gives zero levels at once.
    const __m256i* in = reinterpret_cast<const __m256i*>(block);
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(in), _mm256_loadu_si256(in + 1)),
                        _mm256_or_si256(_mm256_loadu_si256(in + 2), _mm256_loadu_si256(in + 3)));
    if (_mm256_testz_si256(any, any)) {
        for (int i = 0; i < 64; i += 16)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + i), zero);
        return 0;
    }
    uint64_t nonzero = 0;
    for (int i = 0; i < 64; i += 32) {
        const __m256i a = Step(block + i, reciprocal + i);
        const __m256i b = Step(block + i + 16, reciprocal + i + 16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + i + 16), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i), zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i + 16), zero);
        // Nonzero 16-bit levels stay nonzero when packed to bytes.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
        const uint32_t isZero = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, zero)));
        nonzero |= uint64_t{~isZero} << i;
    }
    return nonzero;
}

}  // namespace

void fillQuantKernelsAvx2(QuantKernels& t) {
    t.mpeg2IntraLevels = levelsOf<intraStep>;
    t.mpeg2InterLevels = levelsOf<interStep>;
}

}  // namespace TVS_ISA_NAMESPACE
