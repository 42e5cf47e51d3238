// SSE2 versions of the input row kernels: 16 pixels a step, the rest of a row through the
// scalar reference so that every column is converted and nothing is read past a row.
#include <emmintrin.h>

#include "CInputVideo/inputKernels_scalar.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace {

using namespace rgbweights;

inline __m128i load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
// Writes only the low 8 bytes, so a chroma store of 8 samples never runs past a half-width row.
inline void store8(uint8_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// The byte at yAt of every 16-bit pair, as 16-bit lanes.
template <int yAt>
inline __m128i lumaWords(__m128i v) {
    // Either way each lane ends up between 0 and 255, so the saturating packs that follow keep the
    // value unchanged.
    if constexpr (yAt == 0) return _mm_and_si128(v, _mm_set1_epi16(0x00FF));
    return _mm_srli_epi16(v, 8);
}
template <int yAt>
inline __m128i chromaWords(__m128i v) {
    // Chroma is whichever byte of the pair luma is not, so chroma with Y first is the same
    // extraction as luma with Y second.
    return lumaWords<1 - yAt>(v);
}

// 16 chroma bytes U0 V0 U1 V1 ... split into 8 U and 8 V.
inline void splitChroma(__m128i c, uint8_t* u, uint8_t* v) {
    const __m128i zero = _mm_setzero_si128();
    store8(u, _mm_packus_epi16(_mm_and_si128(c, _mm_set1_epi16(0x00FF)), zero));
    store8(v, _mm_packus_epi16(_mm_srli_epi16(c, 8), zero));
}

template <int yAt>
void luma(const uint8_t* line, uint8_t* y, uint32_t width) {
    uint32_t x = 0;
    // A step reads 32 bytes and writes 16 luma bytes. With a width of 40 it runs at x = 0 and 16,
    // and the scalar tail converts the last 8 pixels.
    for (; x + 16 <= width; x += 16) {
        const __m128i a = load(line + 2 * x), b = load(line + 2 * x + 16);
        store(y + x, _mm_packus_epi16(lumaWords<yAt>(a), lumaWords<yAt>(b)));
    }
    if (x < width) scalarref::luma<yAt>(line + 2 * x, y + x, width - x);
}

template <int yAt>
void lumaAverage(const uint8_t* a, const uint8_t* b, uint8_t* y, uint32_t width) {
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        // Luma and chroma bytes are averaged together before being separated. The instruction
        // rounds up like the scalar average: 10 and 13 give 12.
        const __m128i lo = _mm_avg_epu8(load(a + 2 * x), load(b + 2 * x));
        const __m128i hi = _mm_avg_epu8(load(a + 2 * x + 16), load(b + 2 * x + 16));
        store(y + x, _mm_packus_epi16(lumaWords<yAt>(lo), lumaWords<yAt>(hi)));
    }
    if (x < width) scalarref::lumaAverage<yAt>(a + 2 * x, b + 2 * x, y + x, width - x);
}

template <int yAt>
void chroma(const uint8_t* line, uint8_t* u, uint8_t* v, uint32_t width) {
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i lo = load(line + 2 * x), hi = load(line + 2 * x + 16);
        // The two loads hold 16 chroma bytes in U V order; the pack joins them so that one split
        // yields 8 samples of each plane.
        splitChroma(_mm_packus_epi16(chromaWords<yAt>(lo), chromaWords<yAt>(hi)), u + x / 2, v + x / 2);
    }
    // x is a multiple of 16 here, so the tail starts on a U sample and x / 2 is exact in both
    // chroma rows.
    if (x < width) scalarref::chroma<yAt>(line + 2 * x, u + x / 2, v + x / 2, width - x);
}

template <int yAt>
void chromaAverage(const uint8_t* a, const uint8_t* b, uint8_t* u, uint8_t* v, uint32_t width) {
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i lo = _mm_avg_epu8(load(a + 2 * x), load(b + 2 * x));
        const __m128i hi = _mm_avg_epu8(load(a + 2 * x + 16), load(b + 2 * x + 16));
        splitChroma(_mm_packus_epi16(chromaWords<yAt>(lo), chromaWords<yAt>(hi)), u + x / 2, v + x / 2);
    }
    if (x < width) scalarref::chromaAverage<yAt>(a + 2 * x, b + 2 * x, u + x / 2, v + x / 2, width - x);
}

// ---- RGB ----

// Four pixels B G R x in 32-bit lanes -> the weighted sum wR R + wG G + wB B per lane.
inline __m128i weigh(__m128i px, __m128i wRG, __m128i wB) {
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i b = _mm_and_si128(px, low);
    // R goes to the low word and G to the high word of each lane, matching pairWeights, so one
    // multiply-add gives both products. The masks also drop the fourth byte, which may hold
    // anything.
    const __m128i rg = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(px, 16), low),
                                    _mm_and_si128(_mm_slli_epi32(px, 8), _mm_set1_epi32(0xFF0000)));
    return _mm_add_epi32(_mm_madd_epi16(rg, wRG), _mm_madd_epi16(b, wB));
}

inline __m128i pairWeights(int32_t r, int32_t g) {
    // The mask keeps the sign bits of a negative r out of the upper half, where they would
    // overwrite the weight of G.
    return _mm_set1_epi32(
        static_cast<int32_t>((static_cast<uint32_t>(g) << 16) | (static_cast<uint32_t>(r) & 0xFFFF)));
}

// 16 + (220 s >> 23) = 16 + (55 s >> 21); s is positive.
inline __m128i lumaOf(__m128i px) {
    const __m128i s = weigh(px, pairWeights(YR, YG), _mm_set1_epi32(YB));
    // 55 s is formed as 64 s - 8 s - s because SSE2 has no low 32-bit multiply. White gives s =
    // 255 * 32769 = 8356095; 55 s still fits in 31 bits, and shifted by 21 it is 219, so Y is 235.
    const __m128i s55 = _mm_sub_epi32(_mm_sub_epi32(_mm_slli_epi32(s, 6), _mm_slli_epi32(s, 3)), s);
    return _mm_add_epi32(_mm_srli_epi32(s55, 21), _mm_set1_epi32(16));
}

// 128 + (225 t >> 23), arithmetic shift.
inline __m128i chromaOf(__m128i px, int32_t r, int32_t g, int32_t b) {
    // Masking b leaves the high word zero, while the multiply-add still reads the low word as a
    // signed weight.
    const __m128i t = weigh(px, pairWeights(r, g), _mm_set1_epi32(b & 0xFFFF));
    // 256 t - 32 t + t = 225 t. The largest U sum, 255 * 16318, gives 111 after the shift and its
    // negative gives -112, so results stay within 16 to 239 and the packs never clip.
    const __m128i t225 = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(t, 8), _mm_slli_epi32(t, 5)), t);
    return _mm_add_epi32(_mm_srai_epi32(t225, 23), _mm_set1_epi32(128));
}

// Lanes 1 and 3 of a, then of b.
inline __m128i oddLanes(__m128i a, __m128i b) {
    // The float shuffle is used because it can take lanes from two registers; the casts leave the
    // bits untouched.
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// 16 pixels of a row as four registers of four 32-bit B G R x lanes.
template <int bpp>
inline void loadPixels(const uint8_t* p, __m128i px[4]) {
    if constexpr (bpp == 4) {
        for (int i = 0; i < 4; ++i)
            px[i] = load(p + 16 * i);
    } else {
        // Three loads cover exactly the 48 bytes of 16 pixels, so nothing past them is read. The
        // groups start at bytes 0, 12, 24 and 36, each with four whole pixels in its first 12
        // bytes.
        const __m128i a0 = load(p), a1 = load(p + 16), a2 = load(p + 32);
        const __m128i groups[4] = {a0, _mm_or_si128(_mm_srli_si128(a0, 12), _mm_slli_si128(a1, 4)),
                                   _mm_or_si128(_mm_srli_si128(a1, 8), _mm_slli_si128(a2, 8)),
                                   _mm_srli_si128(a2, 4)};
        for (int i = 0; i < 4; ++i) {
            const __m128i g = groups[i];
            // Shifting by 3, 6 and 9 bytes brings pixels 1, 2 and 3 to the bottom, and the unpacks
            // gather the four low lanes in order. The fourth byte of a lane is left over from the
            // following bytes, which weigh masks off.
            const __m128i p01 = _mm_unpacklo_epi32(g, _mm_srli_si128(g, 3));
            const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(g, 6), _mm_srli_si128(g, 9));
            px[i] = _mm_unpacklo_epi64(p01, p23);
        }
    }
}

// Narrows 32-bit lanes to bytes in two stages while keeping the pixel order a, b, c, d.
inline __m128i packBytes(__m128i a, __m128i b, __m128i c, __m128i d) {
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

template <int bpp>
void rgbLuma(const uint8_t* row, uint8_t* y, uint32_t width) {
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i px[4];
        loadPixels<bpp>(row + bpp * x, px);
        store(y + x, packBytes(lumaOf(px[0]), lumaOf(px[1]), lumaOf(px[2]), lumaOf(px[3])));
    }
    if (x < width) scalarref::rgbLuma<bpp>(row + bpp * x, y + x, width - x);
}

template <int bpp>
void rgbLumaChroma(const uint8_t* row, uint8_t* y, uint8_t* u, uint8_t* v, uint32_t width) {
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i px[4];
        loadPixels<bpp>(row + bpp * x, px);
        store(y + x, packBytes(lumaOf(px[0]), lumaOf(px[1]), lumaOf(px[2]), lumaOf(px[3])));
        // Sixteen pixels hold eight odd ones, which supply the chroma. Since steps start at an
        // even x, the scalar tail picks the same columns.
        const __m128i odd0 = oddLanes(px[0], px[1]), odd1 = oddLanes(px[2], px[3]);
        const __m128i us = _mm_packs_epi32(chromaOf(odd0, UR, UG, UB), chromaOf(odd1, UR, UG, UB));
        const __m128i vs = _mm_packs_epi32(chromaOf(odd0, VR, VG, VB), chromaOf(odd1, VR, VG, VB));
        store8(u + x / 2, _mm_packus_epi16(us, us));
        store8(v + x / 2, _mm_packus_epi16(vs, vs));
    }
    if (x < width) scalarref::rgbLumaChroma<bpp>(row + bpp * x, y + x, u + x / 2, v + x / 2, width - x);
}

}  // namespace

// Replaces every entry of the table, so it must run after the scalar fill and before the AVX2 one,
// which overwrites only the RGB entries.
void fillInputKernelsSse2(InputKernels& table) {
    table.yuy2 = {luma<0>, lumaAverage<0>, chroma<0>, chromaAverage<0>};
    table.uyvy = {luma<1>, lumaAverage<1>, chroma<1>, chromaAverage<1>};
    table.rgb24 = {rgbLuma<3>, rgbLumaChroma<3>};
    table.rgb32 = {rgbLuma<4>, rgbLumaChroma<4>};
}

}  // namespace TVS_ISA_NAMESPACE
