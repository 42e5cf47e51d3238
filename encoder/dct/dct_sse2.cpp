// SSE2 versions of the transforms: one 8x8 block per pass (all-zero blocks skipped), two 4x4
// blocks at a time.

#include <emmintrin.h>

#include <cstring>

#include "dct/dctFill.h"
#include "dct/dctSimd.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace {

using dctsimd::V128;

// Skipping a zero block agrees with the scalar reference, where the rounding term alone shifts out
// to 0 in both passes. Outputs = 4 stands for the corner-only forward result, CornerInput for an
// inverse that reads just the corner and position 63.
template <bool Inverse, int Outputs, bool CornerInput>
void blocks8x8(int16_t* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!dctsimd::allZero(blocks + 64 * i, 1))
            dctsimd::transform<V128, Inverse, Outputs, CornerInput>(blocks + 64 * i);
}

// Two 4x4 blocks: lanes 0..3 of each row vector hold the first block, lanes 4..7 the second.
struct Pair4 {
    __m128i r[4];
    void load(const int16_t* a, const int16_t* b) {
        const __m128i a01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i a23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8));
        const __m128i b01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        const __m128i b23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8));
        // a01 holds rows 0 and 1 of the first block, b01 those of the second, so the low halves
        // join as row 0 of both and the high halves as row 1.
        r[0] = _mm_unpacklo_epi64(a01, b01);
        r[1] = _mm_unpackhi_epi64(a01, b01);
        r[2] = _mm_unpacklo_epi64(a23, b23);
        r[3] = _mm_unpackhi_epi64(a23, b23);
    }
    void store(int16_t* a, int16_t* b) const {
        // Reverses load: low halves go back to a, high halves to b.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a), _mm_unpacklo_epi64(r[0], r[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 8), _mm_unpacklo_epi64(r[2], r[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm_unpackhi_epi64(r[0], r[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 8), _mm_unpackhi_epi64(r[2], r[3]));
    }
    void transpose() {
        // The 16-bit and 32-bit steps keep the blocks apart, since lanes 0..3 and 4..7 are
        // interleaved separately. aLo then holds columns 0 and 1 of the first block and bLo those
        // of the second; the 64-bit step joins equal columns.
        const __m128i a01 = _mm_unpacklo_epi16(r[0], r[1]), a23 = _mm_unpacklo_epi16(r[2], r[3]);
        const __m128i b01 = _mm_unpackhi_epi16(r[0], r[1]), b23 = _mm_unpackhi_epi16(r[2], r[3]);
        const __m128i aLo = _mm_unpacklo_epi32(a01, a23), aHi = _mm_unpackhi_epi32(a01, a23);
        const __m128i bLo = _mm_unpacklo_epi32(b01, b23), bHi = _mm_unpackhi_epi32(b01, b23);
        r[0] = _mm_unpacklo_epi64(aLo, bLo);
        r[1] = _mm_unpackhi_epi64(aLo, bLo);
        r[2] = _mm_unpacklo_epi64(aHi, bHi);
        r[3] = _mm_unpackhi_epi64(aHi, bHi);
    }
};

void fwd4x4Pair(Pair4& v) {
    const __m128i kCos4 = _mm_set1_epi16(23170), one = _mm_set1_epi16(1);
    {
        const __m128i s03 = _mm_adds_epi16(v.r[0], v.r[3]), d03 = _mm_subs_epi16(v.r[0], v.r[3]);
        const __m128i s12 = _mm_adds_epi16(v.r[1], v.r[2]), d12 = _mm_subs_epi16(v.r[1], v.r[2]);
        const __m128i t =
            _mm_srai_epi16(_mm_adds_epi16(_mm_mulhi_epi16(_mm_slli_epi16(d12, 6), kCos4), one), 1);
        const __m128i e = _mm_slli_epi16(_mm_subs_epi16(d03, d12), 3);
        const __m128i s03x8 = _mm_slli_epi16(s03, 3), s12x8 = _mm_slli_epi16(s12, 3);
        v.r[0] = _mm_adds_epi16(s03x8, s12x8);
        v.r[1] = _mm_adds_epi16(e, t);
        v.r[2] = _mm_subs_epi16(s03x8, s12x8);
        v.r[3] = _mm_subs_epi16(e, t);
    }
    v.transpose();
    {
        const __m128i s03 = _mm_adds_epi16(v.r[0], v.r[3]), d03 = _mm_subs_epi16(v.r[0], v.r[3]);
        const __m128i s12 = _mm_adds_epi16(v.r[1], v.r[2]), d12 = _mm_subs_epi16(v.r[1], v.r[2]);
        // The 1 reaches zero lanes too, so a zero block gives rows of 1 and -1 as in the scalar
        // version. Skipping zero blocks here, as blocks8x8 does, would change the output.
        const __m128i t = _mm_adds_epi16(_mm_slli_epi16(_mm_mulhi_epi16(d12, kCos4), 1), one);
        const __m128i m = _mm_subs_epi16(_mm_srai_epi16(d03, 1), _mm_srai_epi16(d12, 1));
        const __m128i h03 = _mm_srai_epi16(s03, 1), h12 = _mm_srai_epi16(s12, 1);
        v.r[0] = _mm_adds_epi16(h03, h12);
        v.r[1] = _mm_adds_epi16(m, t);
        v.r[2] = _mm_subs_epi16(h03, h12);
        v.r[3] = _mm_subs_epi16(m, t);
    }
}

inline void inv4x4Lines(__m128i r[4]) {
    const __m128i kCos4 = _mm_set1_epi16(23170);
    const __m128i a = _mm_adds_epi16(r[0], r[2]), b = _mm_subs_epi16(r[0], r[2]),
                  c = _mm_adds_epi16(r[1], r[3]);
    // With a, b, c and t computed, all four inputs are used up and r can be overwritten in place.
    const __m128i t =
        _mm_subs_epi16(_mm_mulhi_epi16(_mm_slli_epi16(_mm_subs_epi16(r[1], r[3]), 2), kCos4), c);
    r[0] = _mm_adds_epi16(a, c);
    r[1] = _mm_adds_epi16(b, t);
    r[2] = _mm_subs_epi16(b, t);
    r[3] = _mm_subs_epi16(a, c);
}

void inv4x4Pair(Pair4& v) {
    inv4x4Lines(v.r);
    v.transpose();
    // The rounding bias goes in after the transpose, when r[0] feeds every output of the second
    // pass; added before it, the 8 would land in one column only. Halves round up: 24 ends as 2,
    // -24 as -1.
    v.r[0] = _mm_adds_epi16(v.r[0], _mm_set1_epi16(8));
    inv4x4Lines(v.r);
    for (__m128i& x : v.r)
        x = _mm_srai_epi16(x, 4);
}

template <void (*Kernel)(Pair4&)>
void pairs4x4(int16_t* blocks, size_t count) {
    size_t i = 0;
    // Written as i + 2 <= count because count - 1 would wrap for a count of 0. Five blocks give
    // two pairs and leave block 4 for the tail.
    for (; i + 2 <= count; i += 2) {
        Pair4 v;
        v.load(blocks + 16 * i, blocks + 16 * (i + 1));
        Kernel(v);
        v.store(blocks + 16 * i, blocks + 16 * (i + 1));
    }
    if (i < count) {  // a last single block, paired with a spare
        // The spare gives load and store valid memory for the second block, so nothing past the
        // last block is touched; its result is dropped.
        int16_t spare[16] = {};
        Pair4 v;
        v.load(blocks + 16 * i, spare);
        Kernel(v);
        v.store(blocks + 16 * i, spare);
    }
}

}  // namespace

// Forward mode 1 limits the outputs, inverse mode 1 the inputs: even from a corner, all 64 samples
// have to be rebuilt.
void fillDctKernelsSse2(DctKernels& t) {
    t.fwddct_8x8[0] = blocks8x8<false, 8, false>;
    t.fwddct_8x8[1] = blocks8x8<false, 4, false>;
    t.revdct_8x8[0] = blocks8x8<true, 8, false>;
    t.revdct_8x8[1] = blocks8x8<true, 8, true>;
    t.fwddct_4x4 = pairs4x4<fwd4x4Pair>;
    t.revdct_4x4 = pairs4x4<inv4x4Pair>;
}

}  // namespace TVS_ISA_NAMESPACE
