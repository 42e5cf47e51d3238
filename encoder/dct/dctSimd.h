#pragma once
// The 8x8 transform written once over a vector type: V128 (one block, SSE2) or V256 (two
// blocks side by side, AVX2). Every operation used works within 128-bit lanes, so both give
// exactly the scalar reference's arithmetic.

#include <immintrin.h>

#include <cstdint>

#include "dct/dctFill.h"

#ifndef TVS_ISA_NAMESPACE
#error "dctSimd.h is shared by the ISA sources only: build the includer with tvs_isa_sources"
#endif

// Each level's copy in its own namespace, so that no weak symbol of one level serves the other.
namespace TVS_ISA_NAMESPACE::dctsimd {

// Pair constants for pmaddwd: pairs[n][j] holds m[2j][n] (low half) and m[2j+1][n].
struct PairTable {
    int32_t pairs[8][4];
    explicit PairTable(const int16_t m[8][8]) {
        for (int n = 0; n < 8; ++n)
            for (int j = 0; j < 4; ++j)
                pairs[n][j] =
                    static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(m[2 * j + 1][n])) << 16 |
                                         static_cast<uint16_t>(m[2 * j][n]));
    }
};

inline const PairTable& forwardPairs() {
    static const PairTable t(dct8::kForward);
    return t;
}
inline const PairTable& inversePairs() {
    static const PairTable t(dct8::kInverse);
    return t;
}

struct V128 {
    using T = __m128i;
    static T unpacklo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
    static T unpackhi16(T a, T b) { return _mm_unpackhi_epi16(a, b); }
    static T unpacklo32(T a, T b) { return _mm_unpacklo_epi32(a, b); }
    static T unpackhi32(T a, T b) { return _mm_unpackhi_epi32(a, b); }
    static T unpacklo64(T a, T b) { return _mm_unpacklo_epi64(a, b); }
    static T unpackhi64(T a, T b) { return _mm_unpackhi_epi64(a, b); }
    static T madd(T a, T b) { return _mm_madd_epi16(a, b); }
    static T add32(T a, T b) { return _mm_add_epi32(a, b); }
    template <int N>
    static T srai32(T a) {
        return _mm_srai_epi32(a, N);
    }
    static T packs32(T a, T b) { return _mm_packs_epi32(a, b); }
    static T set1_32(int32_t v) { return _mm_set1_epi32(v); }
    static T zero() { return _mm_setzero_si128(); }
    static T bitAnd(T a, T b) { return _mm_and_si128(a, b); }
    static T cmpgt16(T a, T b) { return _mm_cmpgt_epi16(a, b); }
    static T set16(int16_t a0, int16_t a1, int16_t a2, int16_t a3, int16_t a4, int16_t a5, int16_t a6,
                   int16_t a7) {
        return _mm_setr_epi16(a0, a1, a2, a3, a4, a5, a6, a7);
    }
    // Row k of the block(s) at p (64 values per block).
    static T loadRow(const int16_t* p, int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * k));
    }
    static void storeRow(int16_t* p, int k, T v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8 * k), v);
    }
    static constexpr int kBlocks = 1;
};

#ifdef __AVX2__
struct V256 {
    using T = __m256i;
    static T unpacklo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    static T unpackhi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    static T unpacklo32(T a, T b) { return _mm256_unpacklo_epi32(a, b); }
    static T unpackhi32(T a, T b) { return _mm256_unpackhi_epi32(a, b); }
    static T unpacklo64(T a, T b) { return _mm256_unpacklo_epi64(a, b); }
    static T unpackhi64(T a, T b) { return _mm256_unpackhi_epi64(a, b); }
    static T madd(T a, T b) { return _mm256_madd_epi16(a, b); }
    static T add32(T a, T b) { return _mm256_add_epi32(a, b); }
    template <int N>
    static T srai32(T a) {
        return _mm256_srai_epi32(a, N);
    }
    static T packs32(T a, T b) { return _mm256_packs_epi32(a, b); }
    static T set1_32(int32_t v) { return _mm256_set1_epi32(v); }
    static T zero() { return _mm256_setzero_si256(); }
    static T bitAnd(T a, T b) { return _mm256_and_si256(a, b); }
    static T cmpgt16(T a, T b) { return _mm256_cmpgt_epi16(a, b); }
    static T set16(int16_t a0, int16_t a1, int16_t a2, int16_t a3, int16_t a4, int16_t a5, int16_t a6,
                   int16_t a7) {
        return _mm256_setr_epi16(a0, a1, a2, a3, a4, a5, a6, a7, a0, a1, a2, a3, a4, a5, a6, a7);
    }
    // Row k of two consecutive blocks: the first in the low lane, the second in the high lane.
    static T loadRow(const int16_t* p, int k) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 64 + 8 * k),
                                   reinterpret_cast<const __m128i*>(p + 8 * k));
    }
    static void storeRow(int16_t* p, int k, T v) {
        _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(p + 64 + 8 * k),
                             reinterpret_cast<__m128i*>(p + 8 * k), v);
    }
    static constexpr int kBlocks = 2;
};
#endif

// One pass over the columns: rows n < Outputs of out from the 8 input rows; the rest 0.
// Input pairs whose bit is set in ZeroPairs (rows 2j, 2j + 1) are known to be 0 and skipped,
// which leaves every sum unchanged.
template <typename V, int Shift, int Outputs, int ZeroPairs = 0>
inline void columnPass(const typename V::T in[8], typename V::T out[8], const PairTable& table) {
    using T = typename V::T;
    T lo[4], hi[4];
    for (int j = 0; j < 4; ++j) {
        if (ZeroPairs & (1 << j)) {
            lo[j] = hi[j] = V::zero();
            continue;
        }
        lo[j] = V::unpacklo16(in[2 * j], in[2 * j + 1]);
        hi[j] = V::unpackhi16(in[2 * j], in[2 * j + 1]);
    }
    auto madd = [](T a, T c, bool zero) { return zero ? V::zero() : V::madd(a, c); };
    const T round = V::set1_32(1 << (Shift - 1));
    for (int n = 0; n < Outputs; ++n) {
        const T c0 = V::set1_32(table.pairs[n][0]), c1 = V::set1_32(table.pairs[n][1]);
        const T c2 = V::set1_32(table.pairs[n][2]), c3 = V::set1_32(table.pairs[n][3]);
        constexpr bool z0 = ZeroPairs & 1, z1 = ZeroPairs & 2, z2 = ZeroPairs & 4, z3 = ZeroPairs & 8;
        const T loFirst = V::add32(madd(lo[0], c0, z0), madd(lo[1], c1, z1));
        const T loSecond = V::add32(madd(lo[2], c2, z2), madd(lo[3], c3, z3));
        const T hiFirst = V::add32(madd(hi[0], c0, z0), madd(hi[1], c1, z1));
        const T hiSecond = V::add32(madd(hi[2], c2, z2), madd(hi[3], c3, z3));
        const T l = V::template srai32<Shift>(
            V::add32(V::add32(V::template srai32<1>(loFirst), V::template srai32<1>(loSecond)), round));
        const T h = V::template srai32<Shift>(
            V::add32(V::add32(V::template srai32<1>(hiFirst), V::template srai32<1>(hiSecond)), round));
        out[n] = V::packs32(l, h);
    }
    for (int n = Outputs; n < 8; ++n)
        out[n] = V::zero();
}

template <typename V>
inline void transpose(typename V::T r[8]) {
    using T = typename V::T;
    const T a0 = V::unpacklo16(r[0], r[1]), a1 = V::unpackhi16(r[0], r[1]);
    const T a2 = V::unpacklo16(r[2], r[3]), a3 = V::unpackhi16(r[2], r[3]);
    const T a4 = V::unpacklo16(r[4], r[5]), a5 = V::unpackhi16(r[4], r[5]);
    const T a6 = V::unpacklo16(r[6], r[7]), a7 = V::unpackhi16(r[6], r[7]);
    const T b0 = V::unpacklo32(a0, a2), b1 = V::unpackhi32(a0, a2);
    const T b2 = V::unpacklo32(a1, a3), b3 = V::unpackhi32(a1, a3);
    const T b4 = V::unpacklo32(a4, a6), b5 = V::unpackhi32(a4, a6);
    const T b6 = V::unpacklo32(a5, a7), b7 = V::unpackhi32(a5, a7);
    r[0] = V::unpacklo64(b0, b4);
    r[1] = V::unpackhi64(b0, b4);
    r[2] = V::unpacklo64(b1, b5);
    r[3] = V::unpackhi64(b1, b5);
    r[4] = V::unpacklo64(b2, b6);
    r[5] = V::unpackhi64(b2, b6);
    r[6] = V::unpacklo64(b3, b7);
    r[7] = V::unpackhi64(b3, b7);
}

// True when the V::kBlocks blocks at p are all 0: every transform maps them to 0 (each sum is
// 0 and the rounding term stays below one unit), so they need no pass. Blocks that are not
// coded, and residuals of exact predictions, are common.
inline bool allZero(const int16_t* p, int blocks) {
    __m128i any = _mm_setzero_si128();
    for (int k = 0; k < 8 * blocks; ++k)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * k)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
}

// Forward (Inverse = false) or inverse transform of V::kBlocks blocks at p; Outputs = 4
// computes only the low-frequency corner of the forward transform.
template <typename V, bool Inverse, int Outputs, bool CornerInput>
inline void transform(int16_t* p) {
    using T = typename V::T;
    const PairTable& table = Inverse ? inversePairs() : forwardPairs();
    T r[8], t[8];
    for (int k = 0; k < 8; ++k)
        r[k] = V::loadRow(p, k);
    if constexpr (CornerInput) {
        // Only the corner and the sign of position 63 (as 1 when positive) enter.
        const T corner = V::set16(-1, -1, -1, -1, 0, 0, 0, 0);
        for (int k = 0; k < 4; ++k)
            r[k] = V::bitAnd(r[k], corner);
        r[4] = r[5] = r[6] = V::zero();
        r[7] = V::bitAnd(V::cmpgt16(r[7], V::zero()), V::set16(0, 0, 0, 0, 0, 0, 0, 1));
    }
    // The reduced inverse has input rows 4 and 5 at 0 in both passes: the first pass reads rows
    // 0..3 and 7, and its output is nonzero only in columns 0..3 and 7, the rows of the second.
    constexpr int zeroFirst = CornerInput ? 4 : 0;
    constexpr int zeroSecond = CornerInput ? 4 : 0;
    columnPass<V, dct8::kShiftPass1, Outputs, zeroFirst>(r, t, table);
    transpose<V>(t);
    columnPass<V, dct8::kShiftPass2, Outputs, zeroSecond>(t, r, table);
    transpose<V>(r);
    for (int k = 0; k < 8; ++k)
        V::storeRow(p, k, r[k]);
}

}  // namespace TVS_ISA_NAMESPACE::dctsimd
