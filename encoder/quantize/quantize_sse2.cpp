// SSE2 versions of the MPEG-2 level kernels: eight coefficients per step, single-precision
// products with the reciprocal table and truncation, exactly as the scalar reference.

#include <emmintrin.h>

#include "quantize/quantizeFill.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace {

// The eight 16-bit values of x as two vectors of 32-bit values.
inline void widen(__m128i x, __m128i& lo, __m128i& hi) {
    lo = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
    hi = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
}

inline __m128i truncProduct(__m128i v, const float* reciprocal) {
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(v), _mm_loadu_ps(reciprocal)));
}

inline __m128i abs32(__m128i v) {
    const __m128i m = _mm_srai_epi32(v, 31);
    return _mm_sub_epi32(_mm_xor_si128(v, m), m);
}

// Bits of the nonzero values among the sixteen levels a (first) and b.
inline uint64_t nonzeroBits(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i isZero = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    return static_cast<uint64_t>(~_mm_movemask_epi8(isZero) & 0xFFFF);
}

inline __m128i intraStep(int16_t* block, const float* reciprocal) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    __m128i lo, hi;
    widen(x, lo, hi);
    lo = truncProduct(abs32(lo), reciprocal);
    hi = truncProduct(abs32(hi), reciprocal + 4);
    // Saturating pack and add keep the magnitude below 32768 before the shift.
    const __m128i v = _mm_srai_epi16(_mm_adds_epi16(_mm_packs_epi32(lo, hi), _mm_set1_epi16(8)), 4);
    const __m128i sign = _mm_srai_epi16(x, 15);
    return _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
}

inline __m128i interStep(int16_t* block, const float* reciprocal) {
    __m128i lo, hi;
    widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), lo, hi);
    const __m128i v = _mm_packs_epi32(truncProduct(lo, reciprocal), truncProduct(hi, reciprocal + 4));
    return _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(2047)), _mm_set1_epi16(-2047));
}

template <__m128i (*Step)(int16_t*, const float*)>
uint64_t levelsOf(int16_t* block, int16_t* levels, const float* reciprocal) {
    const __m128i zero = _mm_setzero_si128();
    // An all-zero block (common after exact predictions) gives zero levels at once.
    __m128i any = zero;
    for (int i = 0; i < 64; i += 8)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
        for (int i = 0; i < 64; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i), zero);
        return 0;
    }
    uint64_t nonzero = 0;
    for (int i = 0; i < 64; i += 16) {
        const __m128i a = Step(block + i, reciprocal + i);
        const __m128i b = Step(block + i + 8, reciprocal + i + 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i + 8), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i + 8), zero);
        nonzero |= nonzeroBits(a, b) << i;
    }
    return nonzero;
}

}  // namespace

void fillQuantKernelsSse2(QuantKernels& t) {
    t.mpeg2IntraLevels = levelsOf<intraStep>;
    t.mpeg2InterLevels = levelsOf<interStep>;
}

}  // namespace TVS_ISA_NAMESPACE
