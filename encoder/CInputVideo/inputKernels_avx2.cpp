// AVX2 versions of the RGB row kernels (this file alone is compiled with -mavx2 and is
// reached only through the table when the processor has AVX2): 32 pixels a step, the rest
// of a row through the scalar reference.
#include <immintrin.h>

#include "CInputVideo/inputKernels_scalar.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace {

using namespace rgbweights;

// Rows are only 16-byte aligned, and on some processors a 32-byte access that splits a cache
// line costs more than two 16-byte halves.
inline __m256i load(const uint8_t* p) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), 1);
}
inline void store(uint8_t* p, __m256i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
}
inline void store16(uint8_t* p, __m256i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
}

inline __m256i pairWeights(int32_t r, int32_t g) {
    return _mm256_set1_epi32(
        static_cast<int32_t>((static_cast<uint32_t>(g) << 16) | (static_cast<uint32_t>(r) & 0xFFFF)));
}

// Eight pixels B G R x in 32-bit lanes -> wR R + wG G + wB B per lane.
inline __m256i weigh(__m256i px, __m256i wRG, __m256i wB) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i b = _mm256_and_si256(px, low);
    const __m256i rg =
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(px, 16), low),
                        _mm256_and_si256(_mm256_slli_epi32(px, 8), _mm256_set1_epi32(0xFF0000)));
    return _mm256_add_epi32(_mm256_madd_epi16(rg, wRG), _mm256_madd_epi16(b, wB));
}

inline __m256i lumaOf(__m256i px) {
    const __m256i s = weigh(px, pairWeights(YR, YG), _mm256_set1_epi32(YB));
    const __m256i s55 =
        _mm256_sub_epi32(_mm256_sub_epi32(_mm256_slli_epi32(s, 6), _mm256_slli_epi32(s, 3)), s);
    return _mm256_add_epi32(_mm256_srli_epi32(s55, 21), _mm256_set1_epi32(16));
}

inline __m256i chromaOf(__m256i px, int32_t r, int32_t g, int32_t b) {
    const __m256i t = weigh(px, pairWeights(r, g), _mm256_set1_epi32(b & 0xFFFF));
    const __m256i t225 =
        _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(t, 8), _mm256_slli_epi32(t, 5)), t);
    return _mm256_add_epi32(_mm256_srai_epi32(t225, 23), _mm256_set1_epi32(128));
}

// The odd pixels of a (8 pixels) then of b, in order.
inline __m256i oddPixels(__m256i a, __m256i b) {
    const __m256i odd = _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7);
    return _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(a, odd), _mm256_permutevar8x32_epi32(b, odd),
                                     0x20);
}

// Reads 4 bytes beyond the 96 bytes of 32 pixels of 3 bytes.
constexpr uint32_t kRgb24Overread = 4;

// 32 pixels as four registers of eight 32-bit B G R x lanes.
template <int bpp>
inline void loadPixels(const uint8_t* p, __m256i px[4]) {
    if constexpr (bpp == 4) {
        for (int i = 0; i < 4; ++i)
            px[i] = load(p + 32 * i);
    } else {
        const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                                0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        for (int i = 0; i < 4; ++i) {
            const uint8_t* q = p + 24 * i;
            const __m256i v = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 12)), 1);
            px[i] = _mm256_shuffle_epi8(v, spread);
        }
    }
}

// 32 bytes from four registers of eight 32-bit values, in order.
inline __m256i packLuma(const __m256i y[4]) {
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(y[0], y[1]), _mm256_packs_epi32(y[2], y[3]));
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// 16 bytes from two registers of eight 32-bit values, in order (in the low half).
inline __m256i packChroma(__m256i a, __m256i b) {
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
}

template <int bpp>
inline bool fullStep(uint32_t x, uint32_t width) {
    if constexpr (bpp == 4) return x + 32 <= width;
    return x + 32 <= width && bpp * (x + 32) + kRgb24Overread <= bpp * width;
}

template <int bpp>
void rgbLuma(const uint8_t* row, uint8_t* y, uint32_t width) {
    uint32_t x = 0;
    for (; fullStep<bpp>(x, width); x += 32) {
        __m256i px[4];
        loadPixels<bpp>(row + bpp * x, px);
        const __m256i ys[4] = {lumaOf(px[0]), lumaOf(px[1]), lumaOf(px[2]), lumaOf(px[3])};
        store(y + x, packLuma(ys));
    }
    if (x < width) scalarref::rgbLuma<bpp>(row + bpp * x, y + x, width - x);
}

template <int bpp>
void rgbLumaChroma(const uint8_t* row, uint8_t* y, uint8_t* u, uint8_t* v, uint32_t width) {
    uint32_t x = 0;
    for (; fullStep<bpp>(x, width); x += 32) {
        __m256i px[4];
        loadPixels<bpp>(row + bpp * x, px);
        const __m256i ys[4] = {lumaOf(px[0]), lumaOf(px[1]), lumaOf(px[2]), lumaOf(px[3])};
        store(y + x, packLuma(ys));
        const __m256i odd0 = oddPixels(px[0], px[1]), odd1 = oddPixels(px[2], px[3]);
        store16(u + x / 2, packChroma(chromaOf(odd0, UR, UG, UB), chromaOf(odd1, UR, UG, UB)));
        store16(v + x / 2, packChroma(chromaOf(odd0, VR, VG, VB), chromaOf(odd1, VR, VG, VB)));
    }
    if (x < width) scalarref::rgbLumaChroma<bpp>(row + bpp * x, y + x, u + x / 2, v + x / 2, width - x);
}

}  // namespace

void fillInputKernelsAvx2(InputKernels& table) {
    // The packed conversions stay with SSE2: they are bound by memory, and 32-byte steps
    // measured no faster.
    table.rgb24 = {rgbLuma<3>, rgbLumaChroma<3>};
    table.rgb32 = {rgbLuma<4>, rgbLumaChroma<4>};
}

}  // namespace TVS_ISA_NAMESPACE
