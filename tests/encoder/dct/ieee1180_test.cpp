// Accuracy of the 8x8 transforms: the IEEE 1180 procedure for the mode 0 inverse, and the
// forward transform against a double-precision DCT.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dct/dct.h"

using namespace quenmark;

namespace {

// Measures how far the 8x8 kernels stray from a slow double-precision DCT. For the inverse,
// runIeee1180 turns pseudo-random pixels into rounded coefficients, hands the same integers to the
// reference inverse and to the kernel, and condenses the differences into Figures that the test
// holds against limits. For the forward transform, kernel coefficients are compared directly with
// the unrounded reference. Both tests are instantiated per instruction set level and skip a level
// whose table is null.
struct Reference {
    double c[8][8];  // c[k][n] = C(k)/2 cos((2n+1) k pi / 16)
    // The k = 0 row is sqrt(0.125), about 0.3536, and the others are scaled by 0.5, which makes
    // the matrix orthonormal. Its transpose is therefore its inverse, so one table serves both
    // directions.
    Reference() {
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n)
                c[k][n] = (k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * n + 1) * k * M_PI / 16.0);
    }
    // Separable: rows then columns, in double precision.
    void forward(const double in[64], double out[64]) const {
        double t[64];
        for (int y = 0; y < 8; ++y)
            for (int u = 0; u < 8; ++u) {
                double s = 0;
                for (int x = 0; x < 8; ++x)
                    s += c[u][x] * in[8 * y + x];
                t[8 * y + u] = s;
            }
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) {
                double s = 0;
                for (int y = 0; y < 8; ++y)
                    s += c[v][y] * t[8 * y + u];
                out[8 * v + u] = s;
            }
    }
    // Sums over the frequency index of c instead of the position index, which applies the
    // transpose and undoes forward up to double rounding.
    void inverse(const double in[64], double out[64]) const {
        double t[64];
        for (int v = 0; v < 8; ++v)
            for (int x = 0; x < 8; ++x) {
                double s = 0;
                for (int u = 0; u < 8; ++u)
                    s += c[u][x] * in[8 * v + u];
                t[8 * v + x] = s;
            }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                double s = 0;
                for (int v = 0; v < 8; ++v)
                    s += c[v][y] * t[8 * v + x];
                out[8 * y + x] = s;
            }
    }
};

// The generator the IEEE 1180 procedure prescribes.
struct Ieee1180Random {
    // Each new generator starts from 1, so every call of runIeee1180 draws the same underlying
    // sequence whatever its range or sign.
    long state = 1;
    int next(long low, long high) {
        state = (state * 1103515245L + 12345L) & 0xffffffffL;
        // Clears the lowest bit and bit 31, leaving at most 2147483646, so the quotient below
        // stays under 1 and the top of the range is never exceeded.
        const long i = state & 0x7ffffffeL;
        double x = static_cast<double>(i) / static_cast<double>(0x7fffffffL);
        // low is a magnitude, not a bound with a sign: next(256, 255) scales to 0 <= x < 512, and
        // subtracting 256 gives -256..255.
        x *= static_cast<double>(low + high + 1);
        return static_cast<int>(static_cast<long>(x) - low);
    }
};

// Halves round upwards for both signs: 2.5 becomes 3 and -2.5 becomes -2. Clamping comes after
// rounding.
int roundClip(double v, int low, int high) {
    return std::clamp(static_cast<int>(std::floor(v + 0.5)), low, high);
}

// The worst figures are maxima over the 64 positions, the overall ones averages over all samples.
// Both means are kept as magnitudes.
struct Figures {
    int peak = 0;
    double worstPixelMse = 0, overallMse = 0, worstPixelMean = 0, overallMean = 0;
};

// sign negates the drawn pixels, so the range 256, 255 becomes -255..256 with sign -1. blocks must
// be positive, as the figures are divided by it.
Figures runIeee1180(const DctKernels& k, long low, long high, int sign, int blocks) {
    static const Reference ref;
    Ieee1180Random rnd;
    std::vector<double> expected(64 * static_cast<size_t>(blocks));
    std::vector<int16_t> coefficients(64 * static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        double pixels[64], coef[64], recon[64];
        for (int i = 0; i < 64; ++i)
            pixels[i] = sign * rnd.next(low, high);
        ref.forward(pixels, coef);
        for (int i = 0; i < 64; ++i) {
            // The rounded value goes into coef as well, so both inverses start from identical
            // integers and the forward rounding adds nothing to the measured error.
            const int q = roundClip(coef[i], -2048, 2047);
            coefficients[64 * b + i] = static_cast<int16_t>(q);
            coef[i] = q;
        }
        ref.inverse(coef, recon);
        for (int i = 0; i < 64; ++i)
            expected[64 * b + i] = roundClip(recon[i], -256, 255);
    }
    // The whole set in one call, as a picture is transformed.
    k.revdct_8x8[0](coefficients.data(), blocks);
    std::vector<double> err(64, 0), sq(64, 0);
    Figures f;
    for (int b = 0; b < blocks; ++b)
        for (int i = 0; i < 64; ++i) {
            // The kernel output is clipped to the same range as the expected samples, so overshoot
            // beyond -256..255 does not count as error.
            const int got = std::clamp<int>(coefficients[64 * b + i], -256, 255);
            const int e = got - static_cast<int>(expected[64 * b + i]);
            f.peak = std::max(f.peak, std::abs(e));
            // Signed errors cancel out unless the kernel leans one way, which the means reveal;
            // the squares below cannot cancel.
            err[i] += e;
            sq[i] += e * e;
        }
    for (int i = 0; i < 64; ++i) {
        f.worstPixelMse = std::max(f.worstPixelMse, sq[i] / blocks);
        f.worstPixelMean = std::max(f.worstPixelMean, std::abs(err[i]) / blocks);
        f.overallMse += sq[i];
        f.overallMean += err[i];
    }
    f.overallMse /= 64.0 * blocks;
    f.overallMean = std::abs(f.overallMean) / (64.0 * blocks);
    return f;
}

class DctAccuracy : public ::testing::TestWithParam<KernelIsa> {};

TEST_P(DctAccuracy, Mode0InverseMeetsIeee1180) {
    const DctKernels* k = dctKernelsFor(GetParam());
    if (!k) GTEST_SKIP() << kernelIsaName(GetParam()) << " not available";
    struct Range {
        long low, high;
    };
    for (const Range r : {Range{256, 255}, Range{5, 5}, Range{300, 300}})
        for (const int sign : {1, -1}) {
            const Figures f = runIeee1180(*k, r.low, r.high, sign, 10000);
            std::printf(
                "IEEE 1180 %s range -%ld..%ld sign %+d: peak %d, pixel mse %.4f, overall mse %.5f, "
                "pixel mean %.4f, overall mean %.5f\n",
                kernelIsaName(GetParam()), r.low, r.high, sign, f.peak, f.worstPixelMse, f.overallMse,
                f.worstPixelMean, f.overallMean);
            EXPECT_LE(f.peak, 1);
            EXPECT_LE(f.worstPixelMse, 0.06);
            EXPECT_LE(f.overallMse, 0.02);
            EXPECT_LE(f.worstPixelMean, 0.015);
            // Each run covers 640000 samples, so the signed errors may add up to 960 at most. The
            // limit of 0.06 above allows a sum of squares of 600 at one position.
            EXPECT_LE(f.overallMean, 0.0015);
        }
    // All-zero input gives all-zero output.
    int16_t zero[64] = {};
    k->revdct_8x8[0](zero, 1);
    for (int v : zero)
        EXPECT_EQ(v, 0);
}

TEST_P(DctAccuracy, ForwardWithinOneUnitOfDoubleDct) {
    const DctKernels* k = dctKernelsFor(GetParam());
    if (!k) GTEST_SKIP() << kernelIsaName(GetParam()) << " not available";
    static const Reference ref;
    std::srand(7);
    int worst = 0;
    for (int b = 0; b < 20000; ++b) {
        // Intra samples 0..255 and residuals -255..255.
        const bool residual = b & 1;
        double pixels[64], coef[64];
        int16_t block[64];
        for (int i = 0; i < 64; ++i) {
            const int v = residual ? std::rand() % 511 - 255 : std::rand() % 256;
            pixels[i] = v;
            block[i] = static_cast<int16_t>(v);
        }
        // The parity of i follows the column, so this makes vertical stripes of 255 and -255,
        // swapped when b is odd. The chained assignment also updates pixels, which keeps the
        // reference on the same input as the kernel.
        if (b % 7 == 0)  // extremes
            for (int i = 0; i < 64; ++i)
                block[i] = static_cast<int16_t>(pixels[i] = ((i ^ b) & 1) ? 255 : -255);
        ref.forward(pixels, coef);
        k->fwddct_8x8[0](block, 1);
        // ceil counts a fraction as a whole unit: a difference of 0.3 gives 1 and 1.2 gives 2, so
        // the limit below admits differences up to exactly 1.0.
        for (int i = 0; i < 64; ++i)
            worst = std::max(worst, static_cast<int>(std::ceil(std::abs(block[i] - coef[i]))));
    }
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(Isa, DctAccuracy,
                         ::testing::Values(KernelIsa::scalar, KernelIsa::sse2, KernelIsa::avx2),
                         [](const auto& info) { return std::string(kernelIsaName(info.param)); });

}  // namespace
