// AVX2 versions of the 16x16 kernels that gain from widening a whole 16-sample row into one
// register. Compiled with -mavx2 and only entered when the processor has AVX2.

#include <immintrin.h>

#include "block/blockKernelsFill.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace {

inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
// Zero-extends 16 bytes to 16 words in sample order across both 128-bit lanes, so sums and
// differences of samples keep their sign and carry.
inline __m256i widen(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(load16(p));
}
inline void store32(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// Folds eight 32-bit lanes into one: the upper half is added to the lower, then the swapped 64-bit
// halves, then the swapped neighbours, leaving the total in lane 0.
inline uint32_t sum32(__m256i v) {
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(x));
}

// 16 words back to 16 bytes (values already within 0..255).
inline __m128i narrow(__m256i v) {
    // Packing the two 128-bit halves against each other keeps samples 0..15 in order; a 256-bit
    // pack works per lane and would need a permute afterwards.
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// Reads 17 rows of 17 samples, since an output needs its right, lower and lower-right neighbours.
// The lower row's pair sums become up for the next output row, which saves loading that row twice.
void get16x16HpXY(const uint8_t* plane, uint8_t* block, int stride) {
    const __m256i two = _mm256_set1_epi16(2);
    __m256i up = _mm256_add_epi16(widen(plane), widen(plane + 1));
    for (int y = 0; y < 16; ++y) {
        const uint8_t* s = plane + (y + 1) * stride;
        const __m256i down = _mm256_add_epi16(widen(s), widen(s + 1));
        // The largest sum is 4 * 255 + 2 = 1022, so 16 bits suffice. Samples 10, 11, 12 and 14
        // give (47 + 2) >> 2 = 12.
        const __m256i v = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(up, down), two), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 16 * y), narrow(v));
        up = down;
    }
}

uint32_t diff16x16SE(const uint8_t* current, const uint8_t* prediction, int16_t* residual) {
    __m256i acc = _mm256_setzero_si256();
    for (int y = 0; y < 16; ++y) {
        const __m256i d = _mm256_sub_epi16(widen(current + 16 * y), widen(prediction + 16 * y));
        store32(residual + 16 * y, d);
        // madd squares the differences and adds neighbours, so 3 and -4 put 25 in one lane. The
        // block total is at most 256 * 255 * 255 = 16646400, which fits 32 bits.
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(d, d));
    }
    return sum32(acc);
}

uint32_t diffInterpolated16x16SE(const uint8_t* current, const uint8_t* p1, const uint8_t* p2,
                                 uint8_t* average, int16_t* residual) {
    __m256i acc = _mm256_setzero_si256();
    for (int y = 0; y < 16; ++y) {
        const __m128i a = _mm_avg_epu8(load16(p1 + 16 * y), load16(p2 + 16 * y));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(average + 16 * y), a);
        // The residual is taken against the rounded average just stored, not against either input.
        const __m256i d = _mm256_sub_epi16(widen(current + 16 * y), _mm256_cvtepu8_epi16(a));
        store32(residual + 16 * y, d);
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(d, d));
    }
    return sum32(acc);
}

// Rows y and y + 1 of one quadrant are 32 contiguous bytes of its block: two rows go out as
// two whole-register stores.
uint32_t put16x16MAD(const int16_t* residual, int16_t* coefficients) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc0 = zero, acc1 = zero;
    for (int y = 0; y < 16; y += 2) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(residual + 16 * y));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(residual + 16 * y + 16));
        // Quadrants hold 64 coefficients each. For y = 10 the left half starts at 128 + 16 = 144
        // and the right half, one quadrant later, at 208.
        int16_t* left = coefficients + (y / 8) * 128 + (y % 8) * 8;
        store32(left, _mm256_permute2x128_si256(v0, v1, 0x20));
        store32(left + 64, _mm256_permute2x128_si256(v0, v1, 0x31));
        // |-32768| is 0x8000, read as unsigned when widened.
        const __m256i a0 = _mm256_abs_epi16(v0), a1 = _mm256_abs_epi16(v1);
        // Unpacking works per lane and scrambles the order, which a plain sum does not notice.
        acc0 = _mm256_add_epi32(
            acc0, _mm256_add_epi32(_mm256_unpacklo_epi16(a0, zero), _mm256_unpackhi_epi16(a0, zero)));
        acc1 = _mm256_add_epi32(
            acc1, _mm256_add_epi32(_mm256_unpacklo_epi16(a1, zero), _mm256_unpackhi_epi16(a1, zero)));
    }
    return sum32(_mm256_add_epi32(acc0, acc1));
}

uint32_t varFrame16(const uint8_t* plane, int stride) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i sums = zero, squares = zero;
    for (int y = 0; y < 16; y += 2) {
        const __m256i rows = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(plane + (y + 1) * stride),
                                                 reinterpret_cast<const __m128i*>(plane + y * stride));
        // The sum of absolute differences from zero is the sum of the bytes, one partial total per
        // 8 samples.
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(rows, zero));
        const __m256i lo = _mm256_unpacklo_epi8(rows, zero), hi = _mm256_unpackhi_epi8(rows, zero);
        squares =
            _mm256_add_epi32(squares, _mm256_add_epi32(_mm256_madd_epi16(lo, lo), _mm256_madd_epi16(hi, hi)));
    }
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    const uint32_t sum =
        static_cast<uint32_t>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
    const uint32_t mean = sum / 16;
    // mean is 16 times the average, so its square is at most sum * sum / 256, which never exceeds
    // the sum of squares; the subtraction cannot wrap.
    return sum32(squares) - mean * mean;
}

}  // namespace

// Replaces five entries and leaves the others alone, so it has to run after the scalar and SSE2
// fillers, which set these same five.
void fillBlockKernelsAvx2(BlockKernels& t) {
    t.get16x16_hpXY = get16x16HpXY;
    t.diff16x16_SE = diff16x16SE;
    t.diffInterpolated16x16_SE = diffInterpolated16x16SE;
    t.put16x16_MAD = put16x16MAD;
    t.varFrame16x16 = varFrame16;
}

}  // namespace TVS_ISA_NAMESPACE
