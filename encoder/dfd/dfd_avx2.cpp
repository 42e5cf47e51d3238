// AVX2 versions of the bidirectional SAD (two groups of rows per 256-bit register) and of the
// full 16x16 SAD of the star search (two rows per register). The sub-sampled kernels measured
// no faster in AVX2 than in SSE2 (two 16-byte rows must be joined into one register first)
// and keep their SSE2 versions. Compiled with -mavx2; reached only through
// the table when the processor has AVX2.

#include <immintrin.h>

#include "dfd/dfd.h"
#include "dfd/dfdPattern.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace dfd {

using namespace quenmark::dfd;
namespace {

struct Masks {
    alignas(32) uint8_t sub64[4][32];  // row r of a group of four rows, both lanes
};

constexpr Masks makeMasks() {
    Masks m{};
    for (int r = 0; r < 4; ++r)
        for (int lane = 0; lane < 2; ++lane)
            for (int c = pattern::kSub64Column[r]; c < 16; c += 4)
                m.sub64[r][16 * lane + c] = 0xFF;
    return m;
}

alignas(32) constexpr Masks kMasks = makeMasks();

// Low lane from lo, high lane from hi.
inline __m256i load2x16(const uint8_t* lo, const uint8_t* hi) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}
inline __m256i mask64(int r) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(kMasks.sub64[r]));
}
inline uint32_t horizontal(__m256i sad) {
    const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sad), _mm256_extracti128_si256(sad, 1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(s, _mm_srli_si128(s, 8))));
}

inline __m256i masked64(const uint8_t* p, ptrdiff_t stride, int r) {
    return _mm256_and_si256(load2x16(p + r * stride, p + (r + 8) * stride), mask64(r));
}

// Groups first and first + 2 of four rows each (rows 4g.. in the low lane, 4g+8.. in the high).
inline __m256i gather64(const uint8_t* p, ptrdiff_t stride) {
    return _mm256_or_si256(_mm256_or_si256(masked64(p, stride, 0), masked64(p, stride, 1)),
                           _mm256_or_si256(masked64(p, stride, 2), masked64(p, stride, 3)));
}

// Gathered groups g and g + 2 of the sub64 layout in one register.
inline __m256i gathered64(const uint8_t* gathered, int g) {
    return load2x16(gathered + 16 * g, gathered + 16 * (g + 2));
}

uint32_t did16x16_sub64_MB_avx2(const uint8_t* gathered, const uint8_t* refA, const uint8_t* refB,
                                ptrdiff_t stride) {
    const __m256i avg0 = _mm256_avg_epu8(gather64(refA, stride), gather64(refB, stride));
    const __m256i avg1 =
        _mm256_avg_epu8(gather64(refA + 4 * stride, stride), gather64(refB + 4 * stride, stride));
    const __m256i a = _mm256_sad_epu8(gathered64(gathered, 0), avg0);
    const __m256i b = _mm256_sad_epu8(gathered64(gathered, 1), avg1);
    return horizontal(_mm256_add_epi64(a, b)) * 4;
}

// Two rows per step: rows r and r + 1 of the contiguous block are one 32-byte load, the two
// reference rows are joined into one register.
uint32_t dfd16x16_avx2(const uint8_t* block, const uint8_t* ref, ptrdiff_t stride) {
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    for (int r = 0; r < 16; r += 4) {
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 16 * r));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 16 * r + 32));
        acc0 =
            _mm256_add_epi64(acc0, _mm256_sad_epu8(b0, load2x16(ref + r * stride, ref + (r + 1) * stride)));
        acc1 = _mm256_add_epi64(
            acc1, _mm256_sad_epu8(b1, load2x16(ref + (r + 2) * stride, ref + (r + 3) * stride)));
    }
    return horizontal(_mm256_add_epi64(acc0, acc1));
}

// The whole block stays in eight registers for every candidate.
void dfd16x16_many_avx2(const uint8_t* cur, const uint8_t* const* refs, int count, ptrdiff_t stride,
                        uint32_t* errors) {
    __m256i b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = load2x16(cur + 2 * i * stride, cur + (2 * i + 1) * stride);
    for (int c = 0; c < count; ++c) {
        const uint8_t* ref = refs[c];
        __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
#pragma GCC unroll 4
        for (int i = 0; i < 8; i += 2) {
            const uint8_t* r = ref + 2 * i * stride;
            acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(b[i], load2x16(r, r + stride)));
            acc1 =
                _mm256_add_epi64(acc1, _mm256_sad_epu8(b[i + 1], load2x16(r + 2 * stride, r + 3 * stride)));
        }
        errors[c] = horizontal(_mm256_add_epi64(acc0, acc1));
    }
}

}  // namespace

const DfdKernels& dfdAvx2Kernels() {
    static const DfdKernels table = [] {
        DfdKernels t = sse2::dfd::dfdSse2Kernels();
        t.did16x16_sub64_MB = did16x16_sub64_MB_avx2;
        t.dfd16x16 = dfd16x16_avx2;
        t.dfd16x16_many = dfd16x16_many_avx2;
        return t;
    }();
    return table;
}

}  // namespace dfd

}  // namespace TVS_ISA_NAMESPACE
