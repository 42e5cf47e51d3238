// SSE2 versions of the SAD kernels. The sub-sampled forms mask each row down to its samples
// and OR the rows of a group together (their columns are disjoint), so one psadbw compares a
// whole group.

#include <emmintrin.h>

#include "dfd/dfd.h"
#include "dfd/dfdPattern.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace dfd {

using namespace quenmark::dfd;
namespace {

struct Masks {
    alignas(16) uint8_t sub32[8][16];  // row k of a group of eight rows
    alignas(16) uint8_t sub64[4][16];  // row r of a group of four rows
    alignas(16) uint8_t sub8x8[8][8];  // row k of an 8x8 area
};

constexpr Masks makeMasks() {
    Masks m{};
    for (int k = 0; k < 8; ++k) {
        const int c = pattern::kSub32Column[k];
        m.sub32[k][c] = m.sub32[k][c + 8] = 0xFF;
        m.sub8x8[k][c] = m.sub8x8[k][(c + 4) & 7] = 0xFF;
    }
    for (int r = 0; r < 4; ++r)
        for (int c = pattern::kSub64Column[r]; c < 16; c += 4)
            m.sub64[r][c] = 0xFF;
    return m;
}

alignas(16) constexpr Masks kMasks = makeMasks();

inline __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i load8(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline __m128i mask(int i, const uint8_t (*table)[16]) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(table[i]));
}
inline uint32_t horizontal(__m128i sad) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(sad, _mm_srli_si128(sad, 8))));
}

inline __m128i masked32(const uint8_t* p, ptrdiff_t stride, int k) {
    return _mm_and_si128(load16(p + k * stride), mask(k, kMasks.sub32));
}
inline __m128i masked64(const uint8_t* p, ptrdiff_t stride, int r) {
    return _mm_and_si128(load16(p + r * stride), mask(r, kMasks.sub64));
}

// Rows 8g..8g+7 of a block reduced to their sub32 samples in one vector (ORed as a tree, so
// the rows proceed in parallel).
inline __m128i gather32(const uint8_t* p, ptrdiff_t stride) {
    const __m128i a = _mm_or_si128(masked32(p, stride, 0), masked32(p, stride, 1));
    const __m128i b = _mm_or_si128(masked32(p, stride, 2), masked32(p, stride, 3));
    const __m128i c = _mm_or_si128(masked32(p, stride, 4), masked32(p, stride, 5));
    const __m128i d = _mm_or_si128(masked32(p, stride, 6), masked32(p, stride, 7));
    return _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
}

// Rows 4g..4g+3 reduced to their sub64 samples.
inline __m128i gather64(const uint8_t* p, ptrdiff_t stride) {
    return _mm_or_si128(_mm_or_si128(masked64(p, stride, 0), masked64(p, stride, 1)),
                        _mm_or_si128(masked64(p, stride, 2), masked64(p, stride, 3)));
}

uint32_t dfd16x16_sse2(const uint8_t* block, const uint8_t* ref, ptrdiff_t stride) {
    __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
    for (int r = 0; r < 16; r += 2) {
        acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(load16(block + 16 * r), load16(ref + r * stride)));
        acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(load16(block + 16 * r + 16), load16(ref + (r + 1) * stride)));
    }
    return horizontal(_mm_add_epi64(acc0, acc1));
}

uint32_t dfd16x16_sub32_sse2(const uint8_t* cur, const uint8_t* ref, ptrdiff_t stride) {
    const __m128i a = _mm_sad_epu8(gather32(cur, stride), gather32(ref, stride));
    const __m128i b = _mm_sad_epu8(gather32(cur + 8 * stride, stride), gather32(ref + 8 * stride, stride));
    return horizontal(_mm_add_epi64(a, b)) * 8;
}

void setInput_sub32_sse2(const uint8_t* cur, ptrdiff_t stride, uint8_t* gathered) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(gathered), gather32(cur, stride));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(gathered + 16), gather32(cur + 8 * stride, stride));
}

uint32_t dfd16x16_sub32_MB_sse2(const uint8_t* gathered, const uint8_t* ref, ptrdiff_t stride) {
    const __m128i a = _mm_sad_epu8(load16(gathered), gather32(ref, stride));
    const __m128i b = _mm_sad_epu8(load16(gathered + 16), gather32(ref + 8 * stride, stride));
    return horizontal(_mm_add_epi64(a, b)) * 8;
}

void setInput_sub64_sse2(const uint8_t* cur, ptrdiff_t stride, uint8_t* gathered) {
    for (int g = 0; g < 4; ++g)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gathered + 16 * g),
                         gather64(cur + 4 * g * stride, stride));
}

uint32_t dfd16x16_sub64_MB_sse2(const uint8_t* gathered, const uint8_t* ref, ptrdiff_t stride) {
    __m128i acc = _mm_setzero_si128();
    for (int g = 0; g < 4; ++g)
        acc = _mm_add_epi64(acc,
                            _mm_sad_epu8(load16(gathered + 16 * g), gather64(ref + 4 * g * stride, stride)));
    return horizontal(acc) * 4;
}

uint32_t did16x16_sub64_MB_sse2(const uint8_t* gathered, const uint8_t* refA, const uint8_t* refB,
                                ptrdiff_t stride) {
    // Unused lanes are 0 in both gathers, so averaging the gathers averages every sample.
    __m128i sad[4];
    for (int g = 0; g < 4; ++g) {
        const __m128i average =
            _mm_avg_epu8(gather64(refA + 4 * g * stride, stride), gather64(refB + 4 * g * stride, stride));
        sad[g] = _mm_sad_epu8(load16(gathered + 16 * g), average);
    }
    return horizontal(_mm_add_epi64(_mm_add_epi64(sad[0], sad[1]), _mm_add_epi64(sad[2], sad[3]))) * 4;
}

inline __m128i masked8(const uint8_t* p, ptrdiff_t stride, int k) {
    return _mm_and_si128(load8(p + k * stride), load8(kMasks.sub8x8[k]));
}

// Even rows of the area fill the low 8 lanes, odd rows the high 8: disjoint within each half.
inline __m128i gather8x8(const uint8_t* p, ptrdiff_t stride) {
    const __m128i even = _mm_or_si128(_mm_or_si128(masked8(p, stride, 0), masked8(p, stride, 2)),
                                      _mm_or_si128(masked8(p, stride, 4), masked8(p, stride, 6)));
    const __m128i odd = _mm_or_si128(_mm_or_si128(masked8(p, stride, 1), masked8(p, stride, 3)),
                                     _mm_or_si128(masked8(p, stride, 5), masked8(p, stride, 7)));
    return _mm_unpacklo_epi64(even, odd);
}

uint32_t dfd8x8_sub32_sse2(const uint8_t* cur, const uint8_t* ref, ptrdiff_t stride) {
    return horizontal(_mm_sad_epu8(gather8x8(cur, stride), gather8x8(ref, stride))) * 8;
}

void dfd16x16_many_sse2(const uint8_t* cur, const uint8_t* const* refs, int count, ptrdiff_t stride,
                        uint32_t* errors) {
    for (int i = 0; i < count; ++i) {
        __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
        for (int r = 0; r < 16; r += 2) {
            acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(load16(cur + r * stride), load16(refs[i] + r * stride)));
            acc1 = _mm_add_epi64(
                acc1, _mm_sad_epu8(load16(cur + (r + 1) * stride), load16(refs[i] + (r + 1) * stride)));
        }
        errors[i] = horizontal(_mm_add_epi64(acc0, acc1));
    }
}

}  // namespace

const DfdKernels& dfdSse2Kernels() {
    static const DfdKernels table = {
        dfd16x16_sse2,          dfd16x16_sub32_sse2, setInput_sub32_sse2,
        dfd16x16_sub32_MB_sse2, setInput_sub64_sse2, dfd16x16_sub64_MB_sse2,
        did16x16_sub64_MB_sse2, dfd8x8_sub32_sse2,   dfd16x16_many_sse2,
    };
    return table;
}

}  // namespace dfd

}  // namespace TVS_ISA_NAMESPACE
