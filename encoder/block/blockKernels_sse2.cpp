// SSE2 versions of the block kernels. Rows of 16 or 8 samples per instruction, widened to 16
// bits wherever a sum could exceed 8 bits, so every result equals the scalar reference.

#include <emmintrin.h>

#include <cstring>

#include "block/blockKernelsFill.h"

// Built by tvs_isa_sources: TVS_ISA_NAMESPACE is quenmark::sse2 or quenmark::avx2.
namespace TVS_ISA_NAMESPACE {

namespace {

inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void store16(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
inline __m128i load8(const void* p) {
    return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
inline void store8(void* p, __m128i v) {
    _mm_storel_epi64(static_cast<__m128i*>(p), v);
}
// Going through memcpy allows any alignment and touches exactly 4 bytes; the other 12 bytes of the
// register become zero.
inline __m128i load4(const void* p) {
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline void store4(void* p, __m128i v) {
    const int x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
}

// Loads and stores of a row of N samples (N = 16, 8 or 4); narrower rows sit in the low bytes.
template <int N>
inline __m128i loadRow(const uint8_t* p) {
    // For N = 8 and 4 the bytes above the row are zero, so code that processes the full register
    // computes harmless values there.
    if constexpr (N == 16) return load16(p);
    if constexpr (N == 8) return load8(p);
    return load4(p);
}
template <int N>
inline void storeRow(uint8_t* p, __m128i v) {
    // Writes exactly N bytes, whatever the upper part of the register holds, so samples beside the
    // block in a plane survive.
    if constexpr (N == 16) return store16(p, v);
    if constexpr (N == 8) return store8(p, v);
    return store4(p, v);
}

// The byte average computes (a + b + 1) >> 1 without losing the carry, which is the scalar
// rounding. The second load starts one sample later, so N + 1 samples per row are read.
template <int N>
void getHpX(const uint8_t* plane, uint8_t* block, int stride) {
    for (int y = 0; y < N; ++y) {
        const uint8_t* s = plane + y * stride;
        storeRow<N>(block + y * N, _mm_avg_epu8(loadRow<N>(s), loadRow<N>(s + 1)));
    }
}

// Walks down N + 1 rows and keeps the lower one as the next upper one, so a row is loaded once
// although two outputs use it.
template <int N>
void getHpY(const uint8_t* plane, uint8_t* block, int stride) {
    __m128i above = loadRow<N>(plane);
    for (int y = 0; y < N; ++y) {
        const __m128i below = loadRow<N>(plane + (y + 1) * stride);
        storeRow<N>(block + y * N, _mm_avg_epu8(above, below));
        above = below;
    }
}

// (a + b + c + d + 2) >> 2 in 16-bit lanes: a chain of two byte averages would round twice.
template <int N>
void getHpXY(const uint8_t* plane, uint8_t* block, int stride) {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    // Adds each sample to its right neighbour in 16-bit lanes, at most 510, with the low 8 columns
    // in lo and the high 8 in hi. For N below 16 the hi lanes are just zero.
    auto rowSums = [&](const uint8_t* s, __m128i& lo, __m128i& hi) {
        const __m128i a = loadRow<N>(s), b = loadRow<N>(s + 1);
        lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    };
    __m128i upLo, upHi;
    // The first row is summed before the loop; afterwards each pass computes only the row below
    // and hands it on.
    rowSums(plane, upLo, upHi);
    for (int y = 0; y < N; ++y) {
        __m128i dnLo, dnHi;
        rowSums(plane + (y + 1) * stride, dnLo, dnHi);
        // Adding both rows and the rounding 2 reaches at most 1022, so the lanes cannot overflow
        // and the shift leaves 0..255. The pack then rejoins lo and hi in column order without
        // clipping anything.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(upLo, dnLo), two), 2);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(upHi, dnHi), two), 2);
        storeRow<N>(block + y * N, _mm_packus_epi16(lo, hi));
        upLo = dnLo;
        upHi = dnHi;
    }
}

// Residual of 8 samples (low half of cur/pred) into r, squares added to acc.
inline void diff8(__m128i cur, __m128i pred, int16_t* r, __m128i& acc) {
    const __m128i zero = _mm_setzero_si128();
    // Only the low 8 bytes of the inputs are widened, so a caller with 16 samples must shift the
    // upper half down for a second call.
    const __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(cur, zero), _mm_unpacklo_epi8(pred, zero));
    store16(r, d);
    // madd multiplies each difference by itself and adds neighbours into 32-bit lanes: 3 and -4
    // give 9 + 16 = 25.
    acc = _mm_add_epi32(acc, _mm_madd_epi16(d, d));
}

// Adds the swapped 64-bit halves, then the swapped neighbours, so lane 0 ends up with the sum of
// all four lanes.
inline uint32_t sum32(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Handles each row as two groups of 8 that share one accumulator. The four lanes are folded once
// at the end, and the total of at most 16646400 fits 32 bits.
uint32_t diff16x16SE(const uint8_t* current, const uint8_t* prediction, int16_t* residual) {
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y) {
        const __m128i c = load16(current + 16 * y), p = load16(prediction + 16 * y);
        diff8(c, p, residual + 16 * y, acc);
        // The byte shift moves samples 8..15 into the low half, where diff8 looks, and the
        // residual pointer advances by the same 8 samples.
        diff8(_mm_srli_si128(c, 8), _mm_srli_si128(p, 8), residual + 16 * y + 8, acc);
    }
    return sum32(acc);
}

uint32_t diffInterpolated16x16SE(const uint8_t* current, const uint8_t* p1, const uint8_t* p2,
                                 uint8_t* average, int16_t* residual) {
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y) {
        const __m128i c = load16(current + 16 * y);
        // The rounded average serves as the prediction and is also an output, so the residual
        // agrees exactly with the stored block.
        const __m128i a = _mm_avg_epu8(load16(p1 + 16 * y), load16(p2 + 16 * y));
        store16(average + 16 * y, a);
        diff8(c, a, residual + 16 * y, acc);
        diff8(_mm_srli_si128(c, 8), _mm_srli_si128(a, 8), residual + 16 * y + 8, acc);
    }
    return sum32(acc);
}

// Rows of 8 fill just the low half that diff8 reads, so one call per row is enough.
uint32_t diff8x8SE(const uint8_t* current, const uint8_t* prediction, int16_t* residual) {
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y)
        diff8(load8(current + 8 * y), load8(prediction + 8 * y), residual + 8 * y, acc);
    return sum32(acc);
}

uint32_t diffInterpolated8x8SE(const uint8_t* current, const uint8_t* p1, const uint8_t* p2, uint8_t* average,
                               int16_t* residual) {
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y) {
        // The upper halves of both loads are zero and average to zero; store8 and diff8 ignore
        // them.
        const __m128i a = _mm_avg_epu8(load8(p1 + 8 * y), load8(p2 + 8 * y));
        store8(average + 8 * y, a);
        diff8(load8(current + 8 * y), a, residual + 8 * y, acc);
    }
    return sum32(acc);
}

void put16x16Byte2Short(const uint8_t* block, int16_t* coefficients) {
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y) {
        const __m128i v = load16(block + 16 * y);
        // Start of this row in the left quadrant of 8 x 8 = 64 coefficients; y / 8 selects the
        // upper or lower pair. For y = 9 it is 128 + 8 = 136, and the right half goes to 200.
        int16_t* left = coefficients + (y / 8) * 128 + (y % 8) * 8;
        store16(left, _mm_unpacklo_epi8(v, zero));
        store16(left + 64, _mm_unpackhi_epi8(v, zero));
    }
}

void put8x8Byte2Short(const uint8_t* block, int16_t* coefficients) {
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y) {
        const __m128i v = _mm_unpacklo_epi8(load8(block + 8 * y), zero);
        // The same layout with quadrants of 4 x 4 = 16 coefficients: for y = 5 the left four go to
        // 32 + 4 = 36 and the right four to 52.
        int16_t* left = coefficients + (y / 4) * 32 + (y % 4) * 4;
        store8(left, v);
        // One widened row holds 8 words; shifting by 8 bytes brings words 4..7 down for the 4-word
        // store.
        store8(left + 16, _mm_srli_si128(v, 8));
    }
}

// |x| as unsigned 16-bit lanes (32768 for -32768), widened and summed in 32 bits.
inline __m128i absSum(__m128i v, __m128i acc) {
    const __m128i zero = _mm_setzero_si128();
    // The mask is -1 for negative lanes and 0 otherwise, so xor and subtract negate only the
    // negative ones. For -5 the xor gives 4 and subtracting -1 gives 5. SSE2 itself has no 16-bit
    // absolute value instruction.
    const __m128i m = _mm_srai_epi16(v, 15);
    const __m128i a = _mm_sub_epi16(_mm_xor_si128(v, m), m);
    // Zero extension, not sign extension, is what makes the 0x8000 lane count as 32768.
    acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(a, zero));
    return _mm_add_epi32(acc, _mm_unpackhi_epi16(a, zero));
}

// Splits the residual into quadrants and sums its absolute values in the same pass. The 256 values
// add up to at most 256 * 32768 = 8388608, so the accumulator cannot overflow.
uint32_t put16x16MAD(const int16_t* residual, int16_t* coefficients) {
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y) {
        const __m128i lo = load16(residual + 16 * y), hi = load16(residual + 16 * y + 8);
        int16_t* left = coefficients + (y / 8) * 128 + (y % 8) * 8;
        store16(left, lo);
        store16(left + 64, hi);
        acc = absSum(hi, absSum(lo, acc));
    }
    return sum32(acc);
}

// One load covers a full row, which is split in two for the 4 x 4 quadrants but summed whole.
uint32_t put8x8MAD(const int16_t* residual, int16_t* coefficients) {
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y) {
        const __m128i v = load16(residual + 8 * y);
        int16_t* left = coefficients + (y / 4) * 32 + (y % 4) * 4;
        store8(left, v);
        store8(left + 16, _mm_srli_si128(v, 8));
        acc = absSum(v, acc);
    }
    return sum32(acc);
}

// Interleaving with zero bytes turns each sample into a little-endian 16-bit word, leaving values
// 0..255.
void get8x8Byte2Short(const uint8_t* plane, int16_t* block, int stride) {
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y)
        store16(block + 8 * y, _mm_unpacklo_epi8(load8(plane + y * stride), zero));
}

void get4x4Byte2Short(const uint8_t* plane, int16_t* block, int stride) {
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 4; ++y)
        store8(block + 4 * y, _mm_unpacklo_epi8(load4(plane + y * stride), zero));
}

// Both sources are planes read with the same stride, and the output is packed. Widening before
// subtracting keeps the sign, so 3 - 10 is stored as -7.
template <int N>
void diffByte2Short(const uint8_t* current, const uint8_t* prediction, int16_t* block, int stride) {
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < N; ++y) {
        const __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(loadRow<N>(current + y * stride), zero),
                                        _mm_unpacklo_epi8(loadRow<N>(prediction + y * stride), zero));
        // A row of 4 differences is 8 bytes; a full 16-byte store would run into the next row and,
        // on the last one, past the block.
        if constexpr (N == 8)
            store16(block + 8 * y, d);
        else
            store8(block + 4 * y, d);
    }
}

// Reads two packed blocks and writes their rounded average into the plane, N bytes per row.
template <int N>
void interpolate(const uint8_t* p, const uint8_t* q, uint8_t* plane, int stride) {
    for (int y = 0; y < N; ++y)
        storeRow<N>(plane + y * stride, _mm_avg_epu8(loadRow<N>(p + y * N), loadRow<N>(q + y * N)));
}

// N 16-bit values of a block row.
template <int N>
inline __m128i loadShorts(const int16_t* p) {
    // For N = 4 the load stops after 8 bytes and the upper four lanes are zero.
    if constexpr (N == 8) return load16(p);
    return load8(p);
}

template <int N>
void putShort2Byte(const int16_t* block, uint8_t* plane, int stride) {
    for (int y = 0; y < N; ++y) {
        const __m128i v = loadShorts<N>(block + y * N);
        // The unsigned pack saturates signed words to 0..255, doing the job of clip255. The second
        // operand is only filler, since the store takes the low N bytes.
        storeRow<N>(plane + y * stride, _mm_packus_epi16(v, v));
    }
}

// Saturating 16-bit add before the 0..255 pack: the clip gives the same bytes as an exact sum.
// An all-zero block leaves the plane as it is, so it is not touched at all (blocks that were
// not coded are common).
template <int N>
void addShort2Byte(const int16_t* block, uint8_t* plane, int stride) {
    const __m128i zero = _mm_setzero_si128();
    __m128i any = zero;
    // Steps over the packed block 8 values at a time, which divides evenly for both sizes: two
    // loads for N = 4 and eight for N = 8.
    for (int i = 0; i < N * N; i += 8)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i)));
    // The mask has one bit per byte, so 0xFFFF means all 16 OR-ed bytes are zero and therefore
    // each value in the block is zero.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) return;
    for (int y = 0; y < N; ++y) {
        uint8_t* row = plane + y * stride;
        // A wrapping add would turn 255 + 32767 negative and pack it to 0. Saturation holds it at
        // 32767, which packs to 255 as the exact sum would.
        const __m128i v =
            _mm_adds_epi16(_mm_unpacklo_epi8(loadRow<N>(row), zero), loadShorts<N>(block + y * N));
        storeRow<N>(row, _mm_packus_epi16(v, v));
    }
}

uint32_t varFrame16(const uint8_t* plane, int stride) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero, squares = zero;
    for (int y = 0; y < 16; ++y) {
        const __m128i v = load16(plane + y * stride);
        // Against zero, the sum of absolute differences is the byte sum, with one total per 8
        // bytes in each 64-bit lane.
        sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        squares = _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    // Each of the two partial totals is at most 128 * 255 = 32640, so reading only their low 32
    // bits loses nothing.
    const uint32_t sum =
        static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    // Dividing by 16 rather than 256 leaves 16 times the average, so that its square has the scale
    // of squares. The truncation must stay, as the scalar version has it too.
    const uint32_t mean = sum / 16;
    return sum32(squares) - mean * mean;
}

uint32_t varFrame8(const uint8_t* plane, int stride) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero, squares = zero;
    for (int y = 0; y < 8; y += 2) {
        // Joins two rows of 8 into one register so the 16-byte steps of varFrame16 apply; four
        // passes cover the block.
        const __m128i v = _mm_unpacklo_epi64(load8(plane + y * stride), load8(plane + (y + 1) * stride));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        squares = _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    const uint32_t sum =
        static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    // The divisor is the block width: 64 samples of 10 give sum 640, mean 80 and a result of 6400
    // - 6400 = 0.
    const uint32_t mean = sum / 8;
    return sum32(squares) - mean * mean;
}

}  // namespace

// Plain copies and clears (get*_fp, zap*, put*_byte) keep their scalar entries: the compiler
// already turns each row into one 8- or 16-byte move, and the benchmarks show no gain.
void fillBlockKernelsSse2(BlockKernels& t) {
    // Entries not assigned here keep what the table already holds, so the scalar filler must have
    // run before. The AVX2 filler replaces some of these and belongs after.
    t.get16x16_hpX = getHpX<16>;
    t.get16x16_hpY = getHpY<16>;
    t.get16x16_hpXY = getHpXY<16>;
    t.get8x8_hpX = getHpX<8>;
    t.get8x8_hpY = getHpY<8>;
    t.get8x8_hpXY = getHpXY<8>;
    t.get4x4_hpX = getHpX<4>;
    t.get4x4_hpY = getHpY<4>;
    t.get4x4_hpXY = getHpXY<4>;
    t.diff16x16_SE = diff16x16SE;
    t.diffInterpolated16x16_SE = diffInterpolated16x16SE;
    t.diff8x8_SE = diff8x8SE;
    t.diffInterpolated8x8_SE = diffInterpolated8x8SE;
    t.put16x16_byte2short = put16x16Byte2Short;
    t.put8x8_byte2short = put8x8Byte2Short;
    t.put16x16_MAD = put16x16MAD;
    t.put8x8_MAD = put8x8MAD;
    t.get8x8_byte2short = get8x8Byte2Short;
    t.get4x4_byte2short = get4x4Byte2Short;
    t.diff8x8_byte2short = diffByte2Short<8>;
    t.diff4x4_byte2short = diffByte2Short<4>;
    t.interpolate8x8 = interpolate<8>;
    t.interpolate4x4 = interpolate<4>;
    t.put8x8_short2byte = putShort2Byte<8>;
    t.put4x4_short2byte = putShort2Byte<4>;
    t.add8x8_short2byte = addShort2Byte<8>;
    t.add4x4_short2byte = addShort2Byte<4>;
    t.varFrame16x16 = varFrame16;
    t.varFrame8x8 = varFrame8;
}

}  // namespace TVS_ISA_NAMESPACE
