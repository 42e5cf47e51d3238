// Edge cases of the block kernels, checked on every level this processor runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "block/blockKernels.h"

using namespace quenmark;

namespace {

// The tests below dereference blockKernelsFor() for each level returned here without a null check,
// so a level that can't be used has to be filtered out.
std::vector<KernelIsa> allLevels() {
    std::vector<KernelIsa> v;
    for (KernelIsa isa : {KernelIsa::scalar, KernelIsa::sse2, KernelIsa::avx2})
        if (kernelIsaAvailable(isa)) v.push_back(isa);
    return v;
}

// A 16x16 fetch of a plane tiled with one 2x2 pattern p (p[0] p[1] / p[2] p[3]).
uint8_t fetchPattern(const BlockKernels& k, void (*BlockKernels::*fn)(const uint8_t*, uint8_t*, int),
                     const uint8_t p[4]) {
    constexpr int stride = 32;
    // A 16x16 half-pel fetch reads up to 17 rows and 17 columns; 18 rows of 32 samples cover that
    // with whole repeats of the pattern.
    std::vector<uint8_t> plane(stride * 18);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < stride; ++x)
            plane[y * stride + x] = p[(y & 1) * 2 + (x & 1)];
    uint8_t block[256];
    (k.*fn)(plane.data(), block, stride);
    // The first sample is enough: its own value is p[0], its right neighbour p[1], the one below
    // p[2] and the diagonal one p[3], so each expected value follows directly from the pattern.
    return block[0];
}

// Averages of two samples round up at one half: 0 and 1 give (0 + 1 + 1) >> 1 = 1. The four-sample
// average must add all four before its single rounding; for 254, 255, 255, 255 that is (1019 + 2)
// >> 2 = 255.
TEST(BlockKernels, HalfPelRoundsAsTheStandard) {
    for (KernelIsa isa : allLevels()) {
        SCOPED_TRACE(kernelIsaName(isa));
        const BlockKernels& k = *blockKernelsFor(isa);
        struct Case {
            void (*BlockKernels::*fn)(const uint8_t*, uint8_t*, int);
            uint8_t pattern[4];
            uint8_t expected;
        };
        const Case cases[] = {
            {&BlockKernels::get16x16_hpXY, {0, 1, 1, 1}, 1},  // (0+1+1+1+2)>>2
            {&BlockKernels::get16x16_hpXY, {0, 0, 0, 1}, 0},  // (0+0+0+1+2)>>2 = 0; chained averages give 1
            {&BlockKernels::get16x16_hpXY, {0, 1, 1, 0}, 1},  // (2+2)>>2 = 1
            {&BlockKernels::get16x16_hpXY, {255, 255, 255, 255}, 255},
            {&BlockKernels::get16x16_hpXY, {254, 255, 255, 255}, 255},
            {&BlockKernels::get16x16_hpX, {0, 1, 0, 1}, 1},
            {&BlockKernels::get16x16_hpX, {0, 0, 0, 0}, 0},
            {&BlockKernels::get16x16_hpY, {0, 0, 1, 1}, 1},
            {&BlockKernels::get16x16_fp, {7, 9, 9, 9}, 7},
        };
        for (const Case& c : cases)
            EXPECT_EQ(fetchPattern(k, c.fn, c.pattern), c.expected);
    }
}

TEST(BlockKernels, ReconstructionSaturates) {
    for (KernelIsa isa : allLevels()) {
        SCOPED_TRACE(kernelIsaName(isa));
        const BlockKernels& k = *blockKernelsFor(isa);
        struct Case {
            uint8_t sample;
            int16_t value;
            uint8_t added;
            uint8_t put;
        };
        // Each row gives the plane sample, the value, the result of adding and the result of
        // storing. For 128 + 32767 the sum 32895 would turn negative in wrapping 16-bit
        // arithmetic, yet the result must be 255.
        const Case cases[] = {{250, 10, 255, 10},  {5, -10, 0, 0},         {0, 300, 255, 255},
                              {255, -32768, 0, 0}, {128, 32767, 255, 255}, {100, 0, 100, 0}};
        for (const Case& c : cases) {
            uint8_t plane[8 * 8];
            int16_t block[64];
            for (int i = 0; i < 64; ++i)
                block[i] = c.value;
            std::memset(plane, c.sample, sizeof plane);
            k.add8x8_short2byte(block, plane, 8);
            // Index 27 is row 3, column 3 at stride 8, a sample away from the block's edges.
            EXPECT_EQ(plane[27], c.added) << int(c.sample) << " + " << c.value;
            // This overwrites the plane that the add kernel has just changed, so the sum must be
            // checked first.
            k.put8x8_short2byte(block, plane, 8);
            EXPECT_EQ(plane[63], c.put) << c.value;
        }
        uint8_t p[64], q[64], out[64];
        std::memset(p, 254, 64);
        std::memset(q, 255, 64);
        k.interpolate8x8(p, q, out, 8);
        // (254 + 255 + 1) >> 1 = 255, so the average rounds up and must not wrap at the top of the
        // byte range.
        EXPECT_EQ(out[0], 255);
    }
}

TEST(BlockKernels, VarianceAndResidualOfSimpleBlocks) {
    for (KernelIsa isa : allLevels()) {
        SCOPED_TRACE(kernelIsaName(isa));
        const BlockKernels& k = *blockKernelsFor(isa);
        uint8_t flat[16 * 16];
        for (int v : {0, 1, 128, 255}) {
            std::memset(flat, v, sizeof flat);
            // A constant block has to cancel exactly. For 255 the sum of squares is 256 * 255 *
            // 255 = 16646400, and the scaled sum is 256 * 255 / 16 = 4080, whose square is the
            // same number.
            EXPECT_EQ(k.varFrame16x16(flat, 16), 0u) << v;
            // Stride 16 makes this read the top-left 8x8 quarter of the same array.
            EXPECT_EQ(k.varFrame8x8(flat, 16), 0u) << v;
        }
        // Half 0, half 255: 128 * 255^2 - (floor(128 * 255 / 16))^2 = 8323200 - 2040^2.
        for (int i = 0; i < 256; ++i)
            flat[i] = (i & 1) ? 255 : 0;
        EXPECT_EQ(k.varFrame16x16(flat, 16), 128u * 255 * 255 - 2040u * 2040);
        int16_t residual[256];
        EXPECT_EQ(k.diff16x16_SE(flat, flat, residual), 0u);
        for (int16_t r : residual)
            EXPECT_EQ(r, 0);
        uint8_t zero[256] = {};
        // Half the samples differ by 255, which gives 128 * 255 * 255. Swapping the arguments
        // below keeps the energy and flips the residual's sign, which fixes the direction as first
        // argument minus second.
        EXPECT_EQ(k.diff16x16_SE(flat, zero, residual), 128u * 255 * 255);
        EXPECT_EQ(residual[1], 255);
        EXPECT_EQ(k.diff16x16_SE(zero, flat, residual), 128u * 255 * 255);
        EXPECT_EQ(residual[1], -255);
    }
}

TEST(BlockKernels, QuadrantLayout) {
    for (KernelIsa isa : allLevels()) {
        SCOPED_TRACE(kernelIsaName(isa));
        const BlockKernels& k = *blockKernelsFor(isa);
        uint8_t bytes[256];
        int16_t residual[256], coef[256];
        // Each byte equals its own index, so a coefficient's value tells which source position it
        // came from: value 8 is row 0, column 8.
        for (int i = 0; i < 256; ++i) {
            bytes[i] = static_cast<uint8_t>(i);
            residual[i] = static_cast<int16_t>(i % 3 - 1);
        }
        k.put16x16_byte2short(bytes, coef);
        EXPECT_EQ(coef[0], 0);
        EXPECT_EQ(coef[64], 8);                           // top-right block starts at column 8
        EXPECT_EQ(coef[128], 128);                        // bottom-left at row 8
        EXPECT_EQ(coef[192 + 63], 255);                   // last sample
        // 256 is 85 * 3 + 1. The 85 full groups hold two nonzero values each, and the last
        // position, 255, holds -1, so the sum is 170 + 1.
        EXPECT_EQ(k.put16x16_MAD(residual, coef), 171u);  // |-1| or |1| at 2 of every 3 positions
        // Entry 9 of the second 8x8 block is its row 1, column 1. That block starts at column 8,
        // so the source is row 1, column 9 of the 16-wide residual.
        EXPECT_EQ(coef[64 + 9], residual[16 + 9]);
        // Here the source is 8 samples wide and is split into four 4x4 blocks of 16 shorts, so the
        // second block starts at column 4 and the third at row 4, which is byte 32.
        k.put8x8_byte2short(bytes, coef);
        EXPECT_EQ(coef[16], 4);
        EXPECT_EQ(coef[32], 32);
        EXPECT_EQ(coef[48 + 15], 63);
    }
}

}  // namespace

namespace {

// Run twice by CTest: once as is, once with QUENMARK_NOSIMD=1, which must leave every table on
// its scalar entries.
TEST(KernelDispatch, TablesFollowTheProcessorAndTheEnvironment) {
    const char* env = std::getenv("QUENMARK_NOSIMD");
    // The variable counts as set only when it is neither empty nor exactly "0".
    const bool forcedOff = env && *env && std::strcmp(env, "0") != 0;
    const BlockKernels& scalar = *blockKernelsFor(KernelIsa::scalar);
    const BlockKernels& inUse = blockKernels();
    if (forcedOff) {
        EXPECT_EQ(kernelIsaInUse(), KernelIsa::scalar);
        EXPECT_EQ(blockKernelsFor(KernelIsa::sse2), nullptr);
        // Function pointers are compared, not table addresses, so the test holds whether or not a
        // level has a separate table object.
        EXPECT_EQ(inUse.get16x16_hpXY, scalar.get16x16_hpXY);
        EXPECT_EQ(inUse.varFrame16x16, scalar.varFrame16x16);
    } else {
        EXPECT_EQ(kernelIsaAvailable(KernelIsa::sse2), true);  // the x86-64 baseline
        const BlockKernels& top = *blockKernelsFor(kernelIsaInUse());
        EXPECT_EQ(inUse.get16x16_hpXY, top.get16x16_hpXY);
        EXPECT_NE(inUse.get16x16_hpXY, scalar.get16x16_hpXY);
    }
}

}  // namespace

namespace {

// Every reading kernel on source areas that end exactly where the kernel may stop reading
// (one column and one row beyond the block for half-pel fetches): a read past the end shows
// under AddressSanitizer.
TEST(BlockKernels, ReadsStayInsideTheirArea) {
    for (KernelIsa isa : allLevels()) {
        SCOPED_TRACE(kernelIsaName(isa));
        const BlockKernels& k = *blockKernelsFor(isa);
        constexpr int stride = 37;
        auto area = [](int rows, int cols) {
            // The last row stops after cols samples instead of filling its stride. A 17x17 area is
            // 16 * 37 + 17 = 609 bytes, so one more column in the last row is already past the
            // end.
            return std::vector<uint8_t>(static_cast<size_t>(rows - 1) * stride + cols, 77);
        };
        uint8_t out[256];
        int16_t shorts[256];
        using Get = void (*)(const uint8_t*, uint8_t*, int);
        struct Fetch {
            Get fn;
            int n, extra;
        };
        const Fetch fetches[] = {{k.get16x16_fp, 16, 0},   {k.get16x16_hpX, 16, 1}, {k.get16x16_hpY, 16, 1},
                                 {k.get16x16_hpXY, 16, 1}, {k.get8x8_fp, 8, 0},     {k.get8x8_hpX, 8, 1},
                                 {k.get8x8_hpY, 8, 1},     {k.get8x8_hpXY, 8, 1},   {k.get4x4_fp, 4, 0},
                                 {k.get4x4_hpX, 4, 1},     {k.get4x4_hpY, 4, 1},    {k.get4x4_hpXY, 4, 1}};
        for (const Fetch& f : fetches) {
            // hpX needs the extra column only, hpY the extra row only; give both to each.
            const auto src = area(f.n + f.extra, f.n + f.extra);
            f.fn(src.data(), out, stride);
            // Averages of equal samples give the same sample under either rounding: (4 * 77 + 2)
            // >> 2 = 77.
            EXPECT_EQ(out[0], 77);
        }
        const auto a16 = area(16, 16), a8 = area(8, 8), a4 = area(4, 4);
        EXPECT_EQ(k.varFrame16x16(a16.data(), stride), 0u);
        EXPECT_EQ(k.varFrame8x8(a8.data(), stride), 0u);
        k.get8x8_byte2short(a8.data(), shorts, stride);
        k.get4x4_byte2short(a4.data(), shorts, stride);
        k.diff8x8_byte2short(a8.data(), a8.data(), shorts, stride);
        k.diff4x4_byte2short(a4.data(), a4.data(), shorts, stride);
        // Subtracting an area from itself leaves zeros, which also makes shorts a block of zeros
        // for the add kernels below.
        EXPECT_EQ(shorts[15], 0);
        auto p8 = area(8, 8), p4 = area(4, 4), p16 = area(16, 16);
        k.add8x8_short2byte(shorts, p8.data(), stride);
        k.add4x4_short2byte(shorts, p4.data(), stride);
        k.zap16x16(p16.data(), stride);
        // The area's last byte is row 15, column 15 of the block, so this shows that the writer
        // reached the final sample without needing a full last stride.
        EXPECT_EQ(p16.back(), 0);
    }
}

}  // namespace
