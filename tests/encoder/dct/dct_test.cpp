// Edge cases of the transforms on every level this processor runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "dct/dct.h"

using namespace quenmark;

namespace {

// Runs each transform table that this processor can use through flat blocks, random blocks and
// single coefficients, then checks the picture-wide entry points, which take a count of
// macroblocks. Transforms work in place on int16_t blocks stored one after another, so a result
// replaces its input and the inverse is called straight on the forward output. Expected values
// follow from the scale: a flat 8x8 block of s has a first coefficient of 8s, a flat 4x4 block one
// of 64s. The tests dereference dctKernelsFor without a null check, so this list must hold only
// levels that kernelIsaAvailable accepts.
std::vector<KernelIsa> allLevels() {
    std::vector<KernelIsa> v;
    for (KernelIsa isa : {KernelIsa::scalar, KernelIsa::sse2, KernelIsa::avx2})
        if (kernelIsaAvailable(isa)) v.push_back(isa);
    return v;
}

TEST(Dct, FlatBlockGivesEightTimesItsValueAndBack) {
    for (KernelIsa isa : allLevels()) {
        SCOPED_TRACE(kernelIsaName(isa));
        const DctKernels& k = *dctKernelsFor(isa);
        for (int mode : {0, 1})
            for (int s : {0, 1, 100, 255, -255}) {
                // Room for two 8x8 blocks, because the kernels below are called with a count of 2.
                int16_t b[128];
                for (int16_t& v : b)
                    v = static_cast<int16_t>(s);
                k.fwddct_8x8[mode](b, 2);
                // For s = 255 this is 2040 and for s = -255 it is -2040. One unit of rounding is
                // allowed here, but the other 63 coefficients must be exactly 0.
                EXPECT_NEAR(b[0], 8 * s, 1) << "mode " << mode << " s " << s;
                for (int i = 1; i < 64; ++i)
                    EXPECT_EQ(b[i], 0) << i;
                k.revdct_8x8[mode](b, 2);
                for (int i = 0; i < 64; ++i)
                    EXPECT_NEAR(b[i], s, 1) << i;
            }
    }
}

TEST(Dct, ReducedTransformKeepsTheCorner) {
    for (KernelIsa isa : allLevels()) {
        SCOPED_TRACE(kernelIsaName(isa));
        const DctKernels& k = *dctKernelsFor(isa);
        std::srand(11);
        int16_t full[64], reduced[64];
        for (int t = 0; t < 200; ++t) {
            for (int i = 0; i < 64; ++i)
                full[i] = reduced[i] = static_cast<int16_t>(std::rand() % 511 - 255);
            k.fwddct_8x8[0](full, 1);
            k.fwddct_8x8[1](reduced, 1);
            for (int i = 0; i < 64; ++i) {
                // i is 8 * row + column, so this selects the 16 positions of the top left 4x4
                // quarter.
                if (i / 8 < 4 && i % 8 < 4)
                    EXPECT_EQ(reduced[i], full[i]) << i;  // the mode 0 corner, exactly
                else
                    EXPECT_EQ(reduced[i], 0) << i;
            }
        }
        // The reduced inverse reads only the corner and the sign of position 63.
        int16_t lone[64] = {};
        lone[63] = -1;
        k.revdct_8x8[1](lone, 1);
        for (int v : lone)
            EXPECT_EQ(v, 0);
        int16_t a[64], b[64];
        for (int t = 0; t < 200; ++t) {
            for (int i = 0; i < 64; ++i)
                a[i] = static_cast<int16_t>(std::rand() % 201 - 100);
            // t % 3 = 0, 1, 2 gives 7, -3 and 0, so positive, negative and zero values all reach
            // the reduced inverse.
            a[63] = static_cast<int16_t>(t % 3 == 0 ? 7 : (t % 3 == 1 ? -3 : 0));
            for (int i = 0; i < 64; ++i)
                b[i] = (i / 8 < 4 && i % 8 < 4) ? a[i] : 0;
            b[63] = a[63] > 0 ? 1 : 0;  // mismatch control's +1
            k.revdct_8x8[1](a, 1);
            k.revdct_8x8[0](b, 1);
            for (int i = 0; i < 64; ++i)
                EXPECT_EQ(a[i], b[i]) << i;
        }
    }
}

TEST(Dct, FourByFourPair) {
    for (KernelIsa isa : allLevels()) {
        SCOPED_TRACE(kernelIsaName(isa));
        const DctKernels& k = *dctKernelsFor(isa);
        int16_t b[48];
        for (int16_t& v : b)
            v = 10;
        k.fwddct_4x4(b, 3);
        for (int blk = 0; blk < 3; ++blk) {
            // The 16 samples of 10 sum to 160 and the forward scale makes that 640. The inverse
            // below divides by 16, so 640 comes back as 40.
            EXPECT_EQ(b[16 * blk], 640);
            for (int i = 1; i < 16; ++i)
                EXPECT_LE(std::abs(b[16 * blk + i]), 1) << i;
        }
        int16_t c[16] = {640};
        k.revdct_4x4(c, 1);
        for (int v : c)
            EXPECT_EQ(v, 40);
        // Frequency (u, v) is stored at 4u + v: a horizontal ramp has energy at u = 1, index 4.
        int16_t ramp[16];
        for (int i = 0; i < 16; ++i)
            ramp[i] = static_cast<int16_t>(20 * (i % 4));
        k.fwddct_4x4(ramp, 1);
        EXPECT_GT(std::abs(ramp[4]), 100);
        EXPECT_LE(std::abs(ramp[1]), 1);
        // The inverse of a quarter of the forward scale returns the samples (per-frequency
        // factors aside, which the 4x4 dequantiser removes): a flat block of any value.
        for (int s : {0, 3, 128, 255}) {
            int16_t f[16];
            for (int16_t& v : f)
                v = static_cast<int16_t>(s);
            k.fwddct_4x4(f, 1);
            // For s = 255, f[0] is 16320, a quarter of it is 4080, and 4080 / 16 restores 255.
            int16_t g[16] = {static_cast<int16_t>(f[0] / 4)};
            k.revdct_4x4(g, 1);
            for (int v : g)
                EXPECT_EQ(v, s);
        }
    }
}

TEST(Dct, PictureEntryPointsCoverSixBlocksPerMacroblock) {
    // Three macroblocks of six blocks take 1152 values; the 64 after them act as a guard.
    std::vector<int16_t> picture(6 * 64 * 3 + 64, 50);
    startForwardDCT(picture.data(), 3, 0);
    for (int b = 0; b < 18; ++b)
        EXPECT_EQ(picture[64 * b], 400);
    EXPECT_EQ(picture[18 * 64], 50);  // the block after the picture is untouched
    startInverseDCT(picture.data(), 3, 1);
    for (int b = 0; b < 18; ++b)
        EXPECT_EQ(picture[64 * b + 27], 50);
    std::vector<int16_t> small(6 * 16 * 2 + 16, 10);
    startForwardDCT4x4_sse(small.data(), 2);
    // Two macroblocks hold blocks 0 to 11, so block 11 is the last one transformed and block 12
    // must keep its 10.
    EXPECT_EQ(small[16 * 11], 640);
    EXPECT_EQ(small[16 * 12], 10);
    startInverseDCT4x4_sse(small.data(), 0);  // nothing to do
    EXPECT_EQ(small[0], 640);
}

}  // namespace
