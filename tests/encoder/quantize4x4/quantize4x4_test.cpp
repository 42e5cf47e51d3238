// The 4x4 coder's quantisers: tables, scan, and the whole chain transform - quantise up -
// dequantise down - inverse transform.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "dct/dct.h"
#include "quantize4x4/quantize4x4.h"

using namespace quenmark;

namespace {

// Row q = 1 of each table, by storage index 4u + v.
TEST(Quantize4x4, TablesForTheFirstQuantiser) {
    const int16_t quantInter[16] = {128, 98, 128, 237, 98,  75,  98,  181,
                                    128, 98, 128, 237, 237, 181, 237, 437};
    const int16_t dequantInter[16] = {64, 84, 64, 35, 84, 109, 84, 45, 64, 84, 64, 35, 35, 45, 35, 19};
    // The intra weights are those a decoder applies to stream position (row v, column u), so
    // the intra rows are symmetric in (u, v) only where the default matrix is.
    const int16_t quantIntra[16] = {64,  98,  152, 325, 98,  75,  135, 249,
                                    152, 135, 208, 384, 325, 272, 399, 737};
    const int16_t dequantIntra[16] = {32, 84, 76, 48, 84, 109, 115, 62, 76, 115, 104, 56, 48, 68, 58, 32};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(getQuantizerInter4x4(1)[i], quantInter[i]) << i;
        EXPECT_EQ(getDequantizerInter4x4(1)[i], dequantInter[i]) << i;
        EXPECT_EQ(getQuantizerIntra4x4(1)[i], quantIntra[i]) << i;
        EXPECT_EQ(getDequantizerIntra4x4(1)[i], dequantIntra[i]) << i;
    }
    // Larger quantisers scale the divisors; out-of-range codes are taken into 1..31.
    EXPECT_EQ(getQuantizerInter4x4(31)[0], 31 * 128);
    EXPECT_EQ(getQuantizerInter4x4(0)[0], 128);
    EXPECT_EQ(getQuantizerInter4x4(40)[0], 31 * 128);
}

TEST(Quantize4x4, FlatIntraBlockIsRebuiltExactly) {
    for (int s : {0, 1, 17, 128, 254, 255}) {
        int16_t mb[96];
        for (int16_t& v : mb)
            v = static_cast<int16_t>(s);
        startForwardDCT4x4_sse(mb, 1);
        QuantizerState state;
        QuantizedBlock out[6];
        for (int q : {1, 12, 31}) {
            int16_t work[96];
            std::memcpy(work, mb, sizeof mb);
            state.resetDcPredictors();
            mpeg2QuantizeIntraMB4x4up(work, q, state, out);
            for (const QuantizedBlock& b : out) {
                EXPECT_EQ(b.dcLevel, s);
                EXPECT_EQ(b.pairCount, 0);
            }
            EXPECT_EQ(out[0].dcDifferential, s - 128);
            EXPECT_EQ(out[1].dcDifferential, 0);
            mpeg2DequantizeIntraMB4x4down(work, q, out);
            startInverseDCT4x4_sse(work, 1);
            for (int v : work)
                ASSERT_EQ(v, s) << "q " << q;
        }
    }
}

TEST(Quantize4x4, PairsStayInTheCornerAndRoundTrip) {
    const std::set<int> corner = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24};
    std::srand(21);
    for (int t = 0; t < 2000; ++t) {
        const bool intra = t & 1;
        int16_t samples[96], mb[96];
        for (int i = 0; i < 96; ++i)
            samples[i] = static_cast<int16_t>(intra ? std::rand() % 256 : std::rand() % 101 - 50);
        std::memcpy(mb, samples, sizeof mb);
        startForwardDCT4x4_sse(mb, 1);
        QuantizerState state;
        QuantizedBlock out[6];
        const int q = 1 + t % 3;
        int cbp = 63;
        if (intra)
            mpeg2QuantizeIntraMB4x4up(mb, q, state, out);
        else
            cbp = mpeg2QuantizeInterMB4x4up_sse(mb, q, out);
        for (int b = 0; b < 6; ++b) {
            int zz = intra ? 0 : -1;
            for (int i = 0; i < out[b].pairCount; ++i) {
                zz += out[b].pairs[i].run + 1;
                ASSERT_TRUE(corner.count(zz)) << zz;
                ASSERT_NE(out[b].pairs[i].level, 0);
            }
            EXPECT_EQ((cbp >> (5 - b)) & 1, intra || out[b].pairCount ? 1 : 0);
        }
        if (intra)
            mpeg2DequantizeIntraMB4x4down(mb, q, out);
        else
            mpeg2DequantizeInterMB4x4down(mb, q, out);
        startInverseDCT4x4_sse(mb, 1);
        // Fine quantisers bring the samples back closely.
        double err = 0;
        for (int i = 0; i < 96; ++i)
            err += std::abs(mb[i] - samples[i]);
        EXPECT_LT(err / 96, 2.5 * q) << "case " << t;
    }
}

TEST(Quantize4x4, RunsSkipPositionsOutsideTheCorner) {
    // Storage 3 (u 0, v 3) is zigzag 9, storage 7 (u 1, v 3) zigzag 11, storage 15 zigzag 24.
    int16_t mb[96] = {};
    mb[3] = mb[7] = mb[15] = 2000;
    QuantizedBlock out[6];
    EXPECT_EQ(mpeg2QuantizeInterMB4x4up_sse(mb, 1, out), 32);
    ASSERT_EQ(out[0].pairCount, 3);
    EXPECT_EQ(out[0].pairs[0].run, 9);
    EXPECT_EQ(out[0].pairs[1].run, 1);
    EXPECT_EQ(out[0].pairs[2].run, 12);
    EXPECT_EQ(out[0].pairs[0].level, 8 * 2000 / 237);
    // Levels saturate within the MPEG-2 escape range.
    int16_t big[96] = {};
    big[5] = 32767;
    big[16 + 5] = -32768;
    mpeg2QuantizeInterMB4x4up_sse(big, 1, out);
    EXPECT_EQ(out[0].pairs[0].level, 2047);
    EXPECT_EQ(out[1].pairs[0].level, -2047);
}

}  // namespace
