// Scalar references of the transforms: the exact integer arithmetic every SIMD version repeats.

#include <algorithm>
#include <cstring>

#include "dct/dctFill.h"

namespace quenmark {

namespace dct8 {

// round(2^15 * C(k) / 2 * cos((2n + 1) k pi / 16)), C(0) = 1 / sqrt(2), C(k) = 1 otherwise.
const int16_t kInverse[8][8] = {
    {11585, 11585, 11585, 11585, 11585, 11585, 11585, 11585},
    {16069, 13623, 9102, 3196, -3196, -9102, -13623, -16069},
    {15137, 6270, -6270, -15137, -15137, -6270, 6270, 15137},
    {13623, -3196, -16069, -9102, 9102, 16069, 3196, -13623},
    {11585, -11585, -11585, 11585, 11585, -11585, -11585, 11585},
    {9102, -16069, 3196, 13623, -13623, -3196, 16069, -9102},
    {6270, -15137, 15137, -6270, -6270, 15137, -15137, 6270},
    {3196, -9102, 13623, -16069, 16069, -13623, 9102, -3196},
};

// The transpose of kInverse: kForward[k][n] equals kInverse[n][k]. columnPass sums over the first
// index, which is the sample here and the frequency in kInverse, so a change to one table needs
// the same change in the other.
const int16_t kForward[8][8] = {
    {11585, 16069, 15137, 13623, 11585, 9102, 6270, 3196},
    {11585, 13623, 6270, -3196, -11585, -16069, -15137, -9102},
    {11585, 9102, -6270, -16069, -11585, 3196, 15137, 13623},
    {11585, 3196, -15137, -9102, 11585, 13623, -6270, -16069},
    {11585, -3196, -15137, 9102, 11585, -13623, -6270, 16069},
    {11585, -9102, -6270, 16069, -11585, -3196, 15137, -13623},
    {11585, -13623, 6270, 3196, -11585, 16069, -15137, 9102},
    {11585, -16069, 15137, -13623, 11585, -9102, 6270, -3196},
};

}  // namespace dct8

namespace {

inline int16_t sat16(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767));
}

// out[n][c] from in[k][c] with weights m[k][n], for all 8 columns; `outputs` rows are computed.
void columnPass(const int16_t in[64], int16_t out[64], const int16_t m[8][8], int shift, int outputs) {
    const int32_t round = 1 << (shift - 1);
    for (int n = 0; n < outputs; ++n)
        for (int c = 0; c < 8; ++c) {
            // Eight products can overflow 32 bits: the kInverse weights for n = 0 sum to 86567,
            // and times 32768 that is about 2.84e9. Four stay below 2^31, so each half is halved
            // before the two are added, and shift applies to the halved sum. The dropped low bits
            // shape the result: 3 and 5 give 1 + 2 = 3, not 4.
            int32_t lo = 0, hi = 0;
            for (int k = 0; k < 4; ++k)
                lo += in[8 * k + c] * m[k][n];
            for (int k = 4; k < 8; ++k)
                hi += in[8 * k + c] * m[k][n];
            out[8 * n + c] = sat16(((lo >> 1) + (hi >> 1) + round) >> shift);
        }
    for (int n = outputs; n < 8; ++n)
        for (int c = 0; c < 8; ++c)
            out[8 * n + c] = 0;
}

void transpose8(const int16_t in[64], int16_t out[64]) {
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            out[8 * c + r] = in[8 * r + c];
}

// The second transpose restores the orientation. With outputs = 4, pass 1 leaves rows 4..7 zero;
// they become columns 4..7 of pass 2, where a zero column yields round >> shift = 0, so only the
// 4x4 corner can be nonzero.
void transform8(int16_t* block, const int16_t m[8][8], int outputs) {
    int16_t a[64], b[64];
    columnPass(block, a, m, dct8::kShiftPass1, outputs);
    transpose8(a, b);
    columnPass(b, a, m, dct8::kShiftPass2, outputs);
    transpose8(a, block);
}

void fwd8x8Mode0(int16_t* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i)
        transform8(blocks + 64 * i, dct8::kForward, 8);
}

// The corner of the mode 0 result, computed alone; the rest is cleared.
void fwd8x8Mode1(int16_t* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i)
        transform8(blocks + 64 * i, dct8::kForward, 4);
}

void inv8x8Mode0(int16_t* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i)
        transform8(blocks + 64 * i, dct8::kInverse, 8);
}

// The corner plus position 63 taken as 1 when positive (mismatch control's +1), else 0.
void inv8x8Mode1(int16_t* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        int16_t* b = blocks + 64 * i;
        // Read before the loop clears position 63 with everything else outside the corner.
        const int16_t last = b[63] > 0 ? 1 : 0;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (r >= 4 || c >= 4) b[8 * r + c] = 0;
        b[63] = last;
        transform8(b, dct8::kInverse, 8);
    }
}

// 16-bit lane operations as the SIMD versions perform them.
inline int16_t adds(int16_t a, int16_t b) {
    return sat16(a + b);
}
inline int16_t subs(int16_t a, int16_t b) {
    return sat16(a - b);
}
// High half of the signed product, rounded down; with kCos4 this multiplies by about 0.3536, half
// of cos(pi/4).
inline int16_t mulhi(int16_t a, int16_t b) {
    return static_cast<int16_t>((a * b) >> 16);
}
// Wraps where adds would saturate: shl(512, 6) is -32768.
inline int16_t shl(int16_t a, int n) {
    return static_cast<int16_t>(static_cast<uint16_t>(a) << n);
}
inline int16_t sra(int16_t a, int n) {
    return static_cast<int16_t>(a >> n);
}

constexpr int16_t kCos4 = 23170;  // 2^15 cos(pi/4)

void transpose4(int16_t b[16]) {
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(b[4 * r + c], b[4 * c + r]);
}

// The odd outputs are proportional to d03 + 0.414 d12 and d03 - 2.414 d12, from one multiply per
// column. Pass 1 scales by 8, pass 2 by 1/2. With only one transpose, the result has the
// horizontal frequency as its row index; the single transpose in inv4x4Block turns it back.
void fwd4x4Block(int16_t* b) {
    int16_t o[16];
    for (int c = 0; c < 4; ++c) {
        const int16_t s03 = adds(b[c], b[12 + c]), d03 = subs(b[c], b[12 + c]);
        const int16_t s12 = adds(b[4 + c], b[8 + c]), d12 = subs(b[4 + c], b[8 + c]);
        // About 8 * sqrt(2) * d12, exact only while d12 is within -512..511. For d12 = 10, d03 =
        // 0: 640 * 23170 >> 16 = 226, t = 113, e = -80, and the odd outputs are 33 and -193.
        const int16_t t = sra(adds(mulhi(shl(d12, 6), kCos4), 1), 1);
        const int16_t e = shl(subs(d03, d12), 3);
        o[c] = adds(shl(s03, 3), shl(s12, 3));
        o[4 + c] = adds(e, t);
        o[8 + c] = subs(shl(s03, 3), shl(s12, 3));
        o[12 + c] = subs(e, t);
    }
    transpose4(o);
    for (int c = 0; c < 4; ++c) {
        const int16_t s03 = adds(o[c], o[12 + c]), d03 = subs(o[c], o[12 + c]);
        const int16_t s12 = adds(o[4 + c], o[8 + c]), d12 = subs(o[4 + c], o[8 + c]);
        // The 1 is added even when d12 is 0, so an all-zero block comes out with 1 throughout row
        // 1 and -1 throughout row 3.
        const int16_t t = adds(shl(mulhi(d12, kCos4), 1), 1);
        const int16_t m = subs(sra(d03, 1), sra(d12, 1));
        b[c] = adds(sra(s03, 1), sra(s12, 1));
        b[4 + c] = adds(m, t);
        b[8 + c] = subs(sra(s03, 1), sra(s12, 1));
        b[12 + c] = subs(m, t);
    }
}

// The shift by 2 and mulhi together multiply by sqrt(2), so t is about 0.414 g1 - 2.414 g3. For g1
// = 100 alone, mulhi gives 141, t = 41 and y is 100, 41, -41, -100. g1 - g3 must stay within
// -8192..8191 or the shift wraps.
void inv4x4Line(int16_t g0, int16_t g1, int16_t g2, int16_t g3, int16_t y[4]) {
    const int16_t a = adds(g0, g2), b = subs(g0, g2), c = adds(g1, g3);
    const int16_t t = subs(mulhi(shl(subs(g1, g3), 2), kCos4), c);
    y[0] = adds(a, c);
    y[1] = adds(b, t);
    y[2] = subs(b, t);
    y[3] = subs(a, c);
}

void inv4x4Block(int16_t* b) {
    int16_t o[16];
    for (int c = 0; c < 4; ++c) {
        int16_t y[4];
        inv4x4Line(b[c], b[4 + c], b[8 + c], b[12 + c], y);
        for (int k = 0; k < 4; ++k)
            o[4 * k + c] = y[k];
    }
    transpose4(o);
    for (int c = 0; c < 4; ++c) {
        int16_t y[4];
        // g0 enters all four outputs with a plus sign, so this one 8 rounds every shift by 4
        // below: a lone 64 at position 0 gives (64 + 8) >> 4 = 4 everywhere.
        inv4x4Line(adds(o[c], 8), o[4 + c], o[8 + c], o[12 + c], y);
        for (int k = 0; k < 4; ++k)
            b[4 * k + c] = sra(y[k], 4);
    }
}

void fwd4x4(int16_t* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i)
        fwd4x4Block(blocks + 16 * i);
}

void inv4x4(int16_t* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i)
        inv4x4Block(blocks + 16 * i);
}

}  // namespace

void fillDctKernelsScalar(DctKernels& t) {
    t.fwddct_8x8[0] = fwd8x8Mode0;
    t.fwddct_8x8[1] = fwd8x8Mode1;
    t.revdct_8x8[0] = inv8x8Mode0;
    t.revdct_8x8[1] = inv8x8Mode1;
    t.fwddct_4x4 = fwd4x4;
    t.revdct_4x4 = inv4x4;
}

}  // namespace quenmark
