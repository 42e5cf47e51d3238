// Quantisers, range raise and activity classes: the edge cases that matter, as tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "quantize/activity.h"
#include "quantize/quantize.h"
#include "videostream/scanOrders.h"

using namespace quenmark;

namespace {

// Expands the two default matrices into the tables the quantisers take. The expected levels and
// limits below, such as weight 16 at position 1 and weight 83 at intra position 63, hold for these
// matrices alone.
QuantMatrices defaults() {
    QuantMatrices m;
    qmatrizes(defaultIntraMatrix, defaultNonIntraMatrix, m);
    return m;
}

// Maps a scan position to its natural index n, whose row is n / 8 and column n % 8, and accepts
// the 4x4 low-frequency corner. Scan position 9 is natural 24 (row 3, column 0) and is inside;
// position 10 is natural 32 (row 4) and is outside.
bool inCorner(int zz) {
    const int n = zigzagScan[zz];
    return n / 8 < 4 && n % 8 < 4;
}

// Scan positions of a block's pairs (the first pair counts from `start`).
std::vector<int> positionsOf(const QuantizedBlock& b, int start) {
    std::vector<int> v;
    // Starting one before `start` lets a first run of 0 land on `start` itself. With start 0, the
    // runs 9, 1, 12 give positions 9, 11, 24. Intra blocks use start 1, because their DC is kept
    // outside the pairs.
    int zz = start - 1;
    for (int i = 0; i < b.pairCount; ++i)
        v.push_back(zz += b.pairs[i].run + 1);
    return v;
}

// A DC of 1024 is level 128, which equals the value a new QuantizerState predicts from, so the
// differential is 0 in the luma blocks and in both chroma blocks, at any of the three quantisers.
TEST(Quantize, FlatIntraMacroblock) {
    const QuantMatrices m = defaults();
    for (int mode : {0, 1})
        for (int q : {1, 8, 31}) {
            int16_t mb[384] = {};
            for (int b = 0; b < 6; ++b)
                mb[64 * b] = 8 * 128;  // the DC of a flat block of 128
            // The state carries the DC predictors from one call to the next, so each combination
            // needs a fresh one to start again from 128.
            QuantizerState s;
            QuantizedBlock out[6];
            mpeg2QuantizeIntraMB(mb, q, m, s, out, mode);
            for (const QuantizedBlock& b : out) {
                EXPECT_EQ(b.dcLevel, 128);
                EXPECT_EQ(b.dcDifferential, 0);
                EXPECT_EQ(b.pairCount, 0);
            }
            for (int v : mb)
                ASSERT_EQ(v, 0);  // cleared
        }
}

// Blocks 0 to 3 share one luma predictor that follows the last level, while blocks 4 and 5 each
// have their own. All three start at 128: 100 - 128 = -28, 101 - 100 = 1, 0 - 101 = -101, 255 - 0
// = 255, then 102 - 128 = -26 and 100 - 128 = -28.
TEST(Quantize, DcPredictionAcrossBlocks) {
    const QuantMatrices m = defaults();
    int16_t mb[384] = {};
    // The levels are DC / 8 rounded half up: 812 / 8 = 101.5 gives 102 and 796 / 8 = 99.5 gives
    // 100. 2047 would round to 256, hence the cap.
    const int dcs[6] = {800, 808, 0, 2047, 812, 796};  // levels 100, 101, 0, 255 (capped), 102, 100
    for (int b = 0; b < 6; ++b)
        mb[64 * b] = static_cast<int16_t>(dcs[b]);
    QuantizerState s;
    QuantizedBlock out[6];
    mpeg2QuantizeIntraMB(mb, 4, m, s, out, 0);
    const int levels[6] = {100, 101, 0, 255, 102, 100}, diffs[6] = {-28, 1, -101, 255, -26, -28};
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(out[b].dcLevel, levels[b]) << b;
        EXPECT_EQ(out[b].dcDifferential, diffs[b]) << b;
    }
    // Each predictor is left at the last coded level of its component, ready for the next
    // macroblock. The luma one holds the capped 255, not 256, so it matches the level that was
    // output.
    EXPECT_EQ(s.dcPredictor[0], 255);
    EXPECT_EQ(s.dcPredictor[1], 102);
    EXPECT_EQ(s.dcPredictor[2], 100);
}

// The limit counts the intra DC as one coefficient, so intra blocks get limit - 1 pairs (none at
// limits 0 and 1) while non-intra blocks get the full limit.
TEST(Quantize, CoefficientLimit) {
    const QuantMatrices m = defaults();
    struct Case {
        int limit;
        int intraPairs, interPairs;
    };
    // Every coefficient large: the limit alone decides how many pairs there are.
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 1, 2}, Case{10, 9, 10}, Case{64, 63, 64}})
        for (int mode : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "limit " << c.limit << " mode " << mode);
            int16_t mb[384];
            // 1000 at quantiser 2 stays nonzero even at weight 83: 16 * 1000 / (2 * 2 * 83) = 48.
            // No pair is therefore lost to a zero level.
            for (int16_t& v : mb)
                v = 1000;
            QuantizerState s;
            s.coefficientLimit = c.limit;
            QuantizedBlock out[6];
            mpeg2QuantizeIntraMB(mb, 2, m, s, out, mode);
            // In mode 1 the 4x4 corner holds 16 coefficients, or 15 besides the intra DC, and this
            // bounds the count too. Limit 10 still gives 9 and 10 pairs, but limit 64 gives 15 and
            // 16 instead of 63 and 64.
            const int cornerIntra = std::min(c.intraPairs, 15), cornerInter = std::min(c.interPairs, 16);
            EXPECT_EQ(out[0].pairCount, mode ? cornerIntra : c.intraPairs);
            // The intra quantiser clears its input, so without this refill the non-intra call
            // would see zeros and report no pairs.
            for (int16_t& v : mb)
                v = 1000;
            const int cbp = mpeg2QuantizeInterMB(mb, 2, m, s, out, mode);
            EXPECT_EQ(out[0].pairCount, mode ? cornerInter : c.interPairs);
            // The pattern has one bit for each of the six blocks, so 63 means that all of them
            // have pairs. At limit 0 nothing is coded and the pattern is 0 despite the large
            // coefficients.
            EXPECT_EQ(cbp, c.interPairs ? 63 : 0);
            for (int16_t& v : mb)
                v = 1000;
            // The MPEG-1 quantisers take no mode, so the corner bound does not apply and the plain
            // limit is expected in both passes.
            mpeg1QuantizeIntraMB(mb, 2, m, s, out);
            EXPECT_EQ(out[0].pairCount, c.intraPairs);
            for (int16_t& v : mb)
                v = 1000;
            EXPECT_EQ(mpeg1QuantizeInterMB(mb, 2, m, s, out), c.interPairs ? 63 : 0);
        }
}

// Both roundings act on the magnitude, so results are symmetric about zero. For x = 3 and q = 1, P
// is 32: intra gives (48 + 16) / 32 = 2 and non-intra 48 / 32 = 1. Levels are capped at 2047
// either way, and -32768, whose magnitude does not fit 16 bits, must still give -2047.
TEST(Quantize, RoundingOfIntraAgainstTruncationOfNonIntra) {
    const QuantMatrices m = defaults();
    struct Case {
        int value;  // at natural position 1 (zigzag 1), weight 16 in both matrices
        int q;
        int intraLevel, interLevel;
    };
    // P = 32q: non-intra trunc(16x / P) = trunc(x / 2q); intra rounds half up.
    const Case cases[] = {
        {1, 1, 1, 0},
        {-1, 1, -1, 0},
        {2, 1, 1, 1},
        {3, 1, 2, 1},
        {-3, 1, -2, -1},
        {3, 2, 1, 0},
        {4, 2, 1, 1},
        {5, 2, 1, 1},
        {6, 2, 2, 1},
        {8191, 1, 2047, 2047},
        {-8191, 1, -2047, -2047},
        {32767, 1, 2047, 2047},
        {-32768, 1, -2047, -2047},
        {0, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " q " << c.q);
        int16_t mb[384] = {};
        mb[1] = static_cast<int16_t>(c.value);
        QuantizerState s;
        QuantizedBlock out[6];
        mpeg2QuantizeIntraMB(mb, c.q, m, s, out, 0);
        // A level of 0 produces no pair, so pairs[0] may be read only when pairCount is nonzero.
        // Natural position 1 is also scan position 1, so the single coefficient is the first pair
        // in both calls.
        EXPECT_EQ(out[0].pairCount ? out[0].pairs[0].level : 0, c.intraLevel);
        std::memset(mb, 0, sizeof mb);
        mb[1] = static_cast<int16_t>(c.value);
        mpeg2QuantizeInterMB(mb, c.q, m, s, out, 0);
        EXPECT_EQ(out[0].pairCount ? out[0].pairs[0].level : 0, c.interLevel);
    }
}

// The same two roundings as for MPEG-2 but with levels capped at 255. For 15 at quantiser 1, intra
// gives (240 + 16) / 32 = 8 and non-intra 240 / 32 = 7. -32768 is still about 528 at quantiser 31,
// so it is capped even there.
TEST(Quantize, Mpeg1Ranges) {
    const QuantMatrices m = defaults();
    struct Case {
        int value, q, intraLevel, interLevel;
    };
    const Case cases[] = {
        {1, 1, 1, 0}, {8000, 1, 255, 255}, {-8000, 1, -255, -255}, {-32768, 31, -255, -255}, {15, 1, 8, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        int16_t mb[384] = {};
        mb[1] = static_cast<int16_t>(c.value);
        QuantizerState s;
        QuantizedBlock out[6];
        mpeg1QuantizeIntraMB(mb, c.q, m, s, out);
        EXPECT_EQ(out[0].pairCount ? out[0].pairs[0].level : 0, c.intraLevel);
        std::memset(mb, 0, sizeof mb);
        mb[1] = static_cast<int16_t>(c.value);
        mpeg1QuantizeInterMB(mb, c.q, m, s, out);
        EXPECT_EQ(out[0].pairCount ? out[0].pairs[0].level : 0, c.interLevel);
    }
    // MPEG-1 DC: (DC + 4) / 8 capped at 255.
    int16_t mb[384] = {};
    // (2047 + 4) / 8 = 256 meets the cap; 3 and 4 lie on either side of the first rounding step,
    // with 7 / 8 = 0 and 8 / 8 = 1.
    mb[0] = 2047;
    mb[64] = 3;
    mb[128] = 4;
    QuantizerState s;
    QuantizedBlock out[6];
    mpeg1QuantizeIntraMB(mb, 3, m, s, out);
    EXPECT_EQ(out[0].dcLevel, 255);
    EXPECT_EQ(out[1].dcLevel, 0);
    EXPECT_EQ(out[2].dcLevel, 1);
}

TEST(Quantize, ReducedModeStaysInTheCorner) {
    const QuantMatrices m = defaults();
    // A fixed seed repeats the same sequence under a given C library, so a failing case can be
    // reproduced.
    std::srand(5);
    for (int t = 0; t < 500; ++t) {
        int16_t mb[384];
        for (int i = 0; i < 384; ++i) {
            const int n = i % 64;
            // Values outside the corner are zero here, as mode 1 expects. Inside it they run from
            // -400 to 400.
            mb[i] = (n / 8 < 4 && n % 8 < 4) ? static_cast<int16_t>(std::rand() % 801 - 400) : 0;
        }
        QuantizerState s;
        // t drives three choices at once: limits 0 to 64, quantisers 1 to 31, and intra for odd t.
        // Their periods 65, 31 and 2 share no factor, so the combinations do not repeat within the
        // 500 rounds.
        s.coefficientLimit = t % 65;
        QuantizedBlock out[6];
        const bool intra = t & 1;
        if (intra)
            mpeg2QuantizeIntraMB(mb, 1 + t % 31, m, s, out, 1);
        else
            mpeg2QuantizeInterMB(mb, 1 + t % 31, m, s, out, 1);
        for (const QuantizedBlock& b : out)
            for (int zz : positionsOf(b, intra ? 1 : 0))
                ASSERT_TRUE(inCorner(zz)) << zz;
    }
    // The runs skip the scan positions outside the corner: natural 25 follows 24 with run 1.
    int16_t mb[384] = {};
    // Natural 24, 25 and 27 are scan positions 9, 11 and 24. The last is row 3, column 3, the far
    // end of the corner, so its run of 24 - 11 - 1 = 12 also counts positions outside the corner.
    mb[24] = 500;
    mb[25] = 500;
    mb[27] = 500;
    QuantizerState s;
    QuantizedBlock out[6];
    mpeg2QuantizeInterMB(mb, 1, m, s, out, 1);
    ASSERT_EQ(out[0].pairCount, 3);
    EXPECT_EQ(out[0].pairs[0].run, 9);   // scan position 9
    EXPECT_EQ(out[0].pairs[1].run, 1);   // 11: position 10 (natural 32) skipped
    EXPECT_EQ(out[0].pairs[2].run, 12);  // 24
}

TEST(Quantize, QuantiseThenDequantiseReconstructsClosely) {
    const QuantMatrices m = defaults();
    std::srand(3);
    for (int t = 0; t < 200; ++t) {
        int16_t mb[384], original[384];
        for (int i = 0; i < 384; ++i)
            original[i] = mb[i] = static_cast<int16_t>(std::rand() % 2001 - 1000);
        // The DC gets its own range, 0 to 2040, because an intra DC level runs from 0 to 255 and
        // 255 * 8 = 2040. A larger value would be capped and could not come back within the bound.
        for (int b = 0; b < 6; ++b)
            original[64 * b] = mb[64 * b] = static_cast<int16_t>(std::rand() % 2041);
        QuantizerState s;
        QuantizedBlock out[6];
        const int q = 1 + t % 4;
        mpeg2QuantizeIntraMB(mb, q, m, s, out, 0);
        mpeg2DequantizeIntraMB(mb, q, m, out);
        for (int i = 0; i < 383; ++i) {
            // The table entry serves as the divisor P of 16x, so P / 16 is one whole level step in
            // coefficient units, and 1 more allows for integer division. At weight 16 and
            // quantiser 1 the bound is 32 / 16 + 1 = 3. The DC is always quantised in steps of 8.
            const int step = i % 64 ? m.intra[q][i % 64] / 16 + 1 : 8;
            ASSERT_LE(std::abs(mb[i] - original[i]), step) << i;
        }
    }
}

// checkQntRange returns the first quantiser from `start` upwards at which the levels fit 255, and
// stops at 31. For 512 non-intra, quantiser 1 gives 256, too large, and 2 gives 128. At position
// 63 with weight 83, 5312 gives 16 * 5312 / 332 = 256 at quantiser 2, so 3 is returned. The intra
// DC does not take part: 2040 leaves the quantiser at 1.
TEST(Quantize, Mpeg1RangeRaise) {
    const QuantMatrices m = defaults();
    struct Case {
        int position, value;
        bool intra;
        int start, expected;
    };
    // Non-intra (weight 16): level 16|a| / 32q fits 255 while |a| < 512q.
    // Intra at position 1 (weight 16): (16|a| + 16q) / 32q <= 255 while |a| < 511q.
    const Case cases[] = {
        {1, 511, false, 1, 1},    {1, 512, false, 1, 2},         {1, -1024, false, 1, 3},
        {0, 600, false, 1, 2},    {1, 510, true, 1, 1},          {1, 511, true, 1, 2},
        {0, 2040, true, 1, 1},    {1, 100, true, 3, 3},          {1, 32767, true, 1, 31},
        {1, 32767, false, 1, 31}, {63, 83 * 32 * 2, true, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.position << " " << c.value << (c.intra ? " intra" : " inter"));
        int16_t mb[384] = {};
        // The value sits in the last block, so a search that stopped before block 5 would return
        // `start` unchanged.
        mb[64 * 5 + c.position] = static_cast<int16_t>(c.value);
        EXPECT_EQ(checkQntRange(mb, c.start, c.intra, m), c.expected);
        // At that quantiser the level really fits.
        QuantizerState s;
        QuantizedBlock out[6];
        // 31 is also the result when nothing fits: 32767 at weight 16 still gives 16 * 32767 / 992
        // = 528. Those cases are left out of the level check.
        if (c.expected < 31) {
            if (c.intra)
                mpeg1QuantizeIntraMB(mb, c.expected, m, s, out);
            else
                mpeg1QuantizeInterMB(mb, c.expected, m, s, out);
            for (int i = 0; i < out[5].pairCount; ++i)
                EXPECT_LT(std::abs(out[5].pairs[i].level), 256);
        }
    }
}

// Intra and non-intra use separate thresholds, so one value can fall in different classes: 20 is
// class 1 for intra and 2 for non-intra. The highest class, 49, has no upper end and takes the
// largest 32-bit value.
TEST(Activity, Classes) {
    struct Case {
        uint32_t v;
        uint8_t intra, inter;
    };
    const Case cases[] = {{0, 0, 0},         {16, 0, 0},        {17, 0, 0},           {18, 0, 1},
                          {19, 0, 1},        {20, 1, 2},        {26, 2, 3},           {8943, 26, 49},
                          {1776407, 48, 49}, {1776408, 49, 49}, {0xffffffffu, 49, 49}};
    for (const Case& c : cases) {
        EXPECT_EQ(quantizeIntraActivity(c.v), c.intra) << c.v;
        EXPECT_EQ(quantizeInterActivity(c.v), c.inter) << c.v;
    }
    // Every value at and beside each threshold against the rule itself: the largest class n >= 1
    // whose threshold v reaches, else 0.
    auto rule = [](const uint32_t* t, uint32_t v) {
        // Searching downwards makes the first hit the largest class. It stops at 1 because class 0
        // is what remains, so t[0] is not consulted.
        for (int n = 49; n >= 1; --n)
            if (v >= t[n]) return n;
        return 0;
    };
    for (const uint32_t* t : {intraActivityThresholds, interActivityThresholds})
        for (int n = 0; n < 50; ++n)
            for (uint32_t v = t[n] - 1; v <= t[n] + 1; ++v) {
                // Both functions are tried at the thresholds of both tables, so each also sees
                // values that are no boundary of its own.
                EXPECT_EQ(quantizeIntraActivity(v), rule(intraActivityThresholds, v)) << v;
                EXPECT_EQ(quantizeInterActivity(v), rule(interActivityThresholds, v)) << v;
            }
}

TEST(Activity, InformationPlaneRows) {
    // Two macroblocks: a flat one and a busy one; the forward field present, the backward absent.
    constexpr int stride = 40;
    std::vector<uint8_t> luma(stride * 16, 90);
    // The right macroblock is a checkerboard of 0 and 255, which reaches the top class 49, while
    // the left one keeps the constant 90 and gets class 0. The stride of 40 exceeds the 32 columns
    // in use, so rows must be stepped by stride, not by width.
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            luma[y * stride + x] = ((x + y) & 1) ? 255 : 0;
    uint8_t field[16] = {};
    const int32_t errors[2] = {17, 9000};
    // Each macroblock has 8 bytes in the field with its error in the last 4, hence the offsets 4
    // and 12. 17 stays in non-intra class 0; 9000 is past 8943 and gives 49.
    std::memcpy(field + 4, &errors[0], 4);
    std::memcpy(field + 12, &errors[1], 4);
    uint8_t info[4][2];
    // 0xEE marks bytes that have not been written, so the last check can show that an absent field
    // adds no row.
    std::memset(info, 0xEE, sizeof info);
    const uint8_t* fields[3] = {field, nullptr, field};
    activity(luma.data(), stride, 2, 1, fields, &info[0][0], 2);
    EXPECT_EQ(info[0][0], 0);
    EXPECT_EQ(info[0][1], 49);
    EXPECT_EQ(info[1][0], 0);
    EXPECT_EQ(info[1][1], 49);
    EXPECT_EQ(info[2][1], 49);  // the bidirectional field fills the next row
    EXPECT_EQ(info[3][0], 0xEE);
}

}  // namespace

#include "dct/dct.h"

using namespace quenmark;

namespace {

// The whole reconstruction path of an anchor picture: forward transform, quantise, dequantise,
// inverse transform, for both transform pairs and both standards.
TEST(Quantize, TransformQuantiseReconstructChain) {
    // The quantisers empty mb into `out` and the dequantisers rebuild mb from it, so each pair
    // must agree on standard, macroblock type and quantiser, and both transforms on the mode.
    const QuantMatrices m = defaults();
    std::srand(17);
    for (int mode : {0, 1})
        for (int standard : {1, 2})
            for (bool intra : {true, false}) {
                SCOPED_TRACE(::testing::Message()
                             << "mode " << mode << " MPEG-" << standard << (intra ? " intra" : " inter"));
                double total = 0;
                for (int t = 0; t < 100; ++t) {
                    // Smooth content, so that the reduced transform's corner holds most of it.
                    int16_t samples[384], mb[384];
                    const int base = std::rand() % 200, dx = std::rand() % 5 - 2, dy = std::rand() % 5 - 2;
                    for (int i = 0; i < 384; ++i) {
                        const int v = base + dx * (i % 8) + dy * (i / 8 % 8) + std::rand() % 3;
                        // Intra content is held to 0..255. For the non-intra case v, between -28
                        // and 229, becomes a small signed residual from -15 to 16.
                        samples[i] = static_cast<int16_t>(intra ? std::clamp(v, 0, 255) : v / 8 - 12);
                    }
                    // The transform works in place, so `samples` keeps the input for the
                    // comparison at the end.
                    std::memcpy(mb, samples, sizeof mb);
                    startForwardDCT(mb, 1, mode);
                    QuantizerState s;
                    QuantizedBlock out[6];
                    const int q = 1 + t % 2;
                    if (standard == 2 && intra) {
                        mpeg2QuantizeIntraMB(mb, q, m, s, out, mode);
                        mpeg2DequantizeIntraMB(mb, q, m, out);
                    } else if (standard == 2) {
                        mpeg2QuantizeInterMB(mb, q, m, s, out, mode);
                        mpeg2DequantizeInterMB(mb, q, m, out);
                    } else if (intra) {
                        mpeg1QuantizeIntraMB(mb, q, m, s, out);
                        mpeg1DequantizeIntraMB(mb, q, m, out);
                    } else {
                        mpeg1QuantizeInterMB(mb, q, m, s, out);
                        mpeg1DequantizeInterMB(mb, q, m, out);
                    }
                    startInverseDCT(mb, 1, mode);
                    for (int i = 0; i < 384; ++i)
                        total += std::abs(mb[i] - samples[i]);
                }
                // This is the mean absolute error per sample over 100 macroblocks of 384 samples:
                // the total must stay below 38400. Single samples may be further off.
                EXPECT_LT(total / (100 * 384), 1.0);
            }
}

}  // namespace
