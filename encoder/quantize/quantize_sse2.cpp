// SSE2 versions of the MPEG-2 level kernels: eight coefficients per step, single-precision
// products with the reciprocal table and truncation, exactly as the scalar reference.

#include <emmintrin.h>

#include "quantize/quantizeFill.h"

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

void mpeg2IntraLevels(int16_t* block, int16_t* levels, const float* reciprocal) {
    const __m128i eight = _mm_set1_epi16(8), zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8) {
        __m128i* p = reinterpret_cast<__m128i*>(block + i);
        const __m128i x = _mm_loadu_si128(p);
        __m128i lo, hi;
        widen(x, lo, hi);
        lo = truncProduct(abs32(lo), reciprocal + i);
        hi = truncProduct(abs32(hi), reciprocal + i + 4);
        // Saturating pack and add keep the magnitude below 32768 before the shift.
        const __m128i v = _mm_srai_epi16(_mm_adds_epi16(_mm_packs_epi32(lo, hi), eight), 4);
        const __m128i sign = _mm_srai_epi16(x, 15);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i), _mm_sub_epi16(_mm_xor_si128(v, sign), sign));
        _mm_storeu_si128(p, zero);
    }
}

void mpeg2InterLevels(int16_t* block, int16_t* levels, const float* reciprocal) {
    const __m128i top = _mm_set1_epi16(2047), bottom = _mm_set1_epi16(-2047), zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8) {
        __m128i* p = reinterpret_cast<__m128i*>(block + i);
        __m128i lo, hi;
        widen(_mm_loadu_si128(p), lo, hi);
        const __m128i v =
            _mm_packs_epi32(truncProduct(lo, reciprocal + i), truncProduct(hi, reciprocal + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i),
                         _mm_max_epi16(_mm_min_epi16(v, top), bottom));
        _mm_storeu_si128(p, zero);
    }
}

}  // namespace

void fillQuantKernelsSse2(QuantKernels& t) {
    t.mpeg2IntraLevels = mpeg2IntraLevels;
    t.mpeg2InterLevels = mpeg2InterLevels;
}
