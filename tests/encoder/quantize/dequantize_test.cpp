// The dequantisers against an independent reading of the standards' reconstruction formulas
// (ISO/IEC 13818-2 section 7.4 with saturation and mismatch control; ISO/IEC 11172-2 with
// oddification), for every quantiser_scale_code, scan position and level in range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "quantize/quantize.h"

using namespace quenmark;

namespace {

// The zigzag scan built by walking the anti-diagonals, independent of the encoder's table.
struct Scan {
    int natural[64];
    Scan() {
        int k = 0;
        for (int d = 0; d < 15; ++d)
            for (int j = 0; j <= d; ++j) {
                const int a = (d % 2 == 0) ? d - j : j;  // row on even diagonals counts down
                const int row = a, col = d - a;
                if (row < 8 && col < 8) natural[k++] = 8 * row + col;
            }
    }
};
const Scan kScan;

int sgn(int v) {
    return (v > 0) - (v < 0);
}

enum class Kind { mpeg2Intra, mpeg2Inter, mpeg1Intra, mpeg1Inter };

// One coefficient rebuilt by the standard's formulas (position i, level q).
int coefficient(Kind kind, int i, int q, const uint8_t W[64], int code) {
    int f = 0;
    switch (kind) {
        case Kind::mpeg2Intra: {
            const int scale = 2 * code;  // q_scale_type 0
            f = i == 0 ? 8 * q : (q * W[i] * scale * 2) / 32;
            return std::clamp(f, -2048, 2047);
        }
        case Kind::mpeg2Inter: {
            const int scale = 2 * code;
            f = ((2 * q + sgn(q)) * W[i] * scale) / 32;
            return std::clamp(f, -2048, 2047);
        }
        case Kind::mpeg1Intra:
            if (i == 0) return 8 * q;
            f = (2 * q * code * W[i]) / 16;
            if ((f & 1) == 0) f -= sgn(f);
            return std::clamp(f, -2048, 2047);
        case Kind::mpeg1Inter:
            f = ((2 * q + sgn(q)) * code * W[i]) / 16;
            if ((f & 1) == 0) f -= sgn(f);
            return std::clamp(f, -2048, 2047);
    }
    return 0;
}

bool mpeg2Kind(Kind k) {
    return k == Kind::mpeg2Intra || k == Kind::mpeg2Inter;
}

// MPEG-2 mismatch control over the whole block.
void mismatch(Kind kind, int16_t F[64]) {
    if (!mpeg2Kind(kind)) return;
    int sum = 0;
    for (int i = 0; i < 64; ++i)
        sum += F[i];
    if ((sum & 1) == 0) F[63] = static_cast<int16_t>(F[63] + ((F[63] & 1) ? -1 : 1));
}

// One block rebuilt from levels QF in natural order.
void reference(Kind kind, const int QF[64], const uint8_t W[64], int code, int16_t out[64]) {
    for (int i = 0; i < 64; ++i)
        out[i] = static_cast<int16_t>(QF[i] ? coefficient(kind, i, QF[i], W, code) : 0);
    mismatch(kind, out);
}

bool intraKind(Kind k) {
    return k == Kind::mpeg2Intra || k == Kind::mpeg1Intra;
}

void dequantize(Kind kind, int16_t* mb, int code, const QuantMatrices& m, const QuantizedBlock in[6]) {
    switch (kind) {
        case Kind::mpeg2Intra:
            return mpeg2DequantizeIntraMB(mb, code, m, in);
        case Kind::mpeg2Inter:
            return mpeg2DequantizeInterMB(mb, code, m, in);
        case Kind::mpeg1Intra:
            return mpeg1DequantizeIntraMB(mb, code, m, in);
        case Kind::mpeg1Inter:
            return mpeg1DequantizeInterMB(mb, code, m, in);
    }
}

// Pairs of a block from its levels in natural order (DC excluded for intra kinds).
void toPairs(Kind kind, const int QF[64], QuantizedBlock& b) {
    b.pairCount = 0;
    b.dcLevel = intraKind(kind) ? QF[0] : 0;
    b.dcDifferential = 0;
    int run = 0;
    for (int zz = intraKind(kind) ? 1 : 0; zz < 64; ++zz) {
        const int v = QF[kScan.natural[zz]];
        if (!v) {
            ++run;
            continue;
        }
        b.pairs[b.pairCount++] = {run, v};
        run = 0;
    }
}

class Dequantizers : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        std::mt19937 g(1234);
        for (uint8_t& w : randomMatrix)
            w = static_cast<uint8_t>(g() % 255 + 1);
        randomMatrix[0] = 8;
    }
    uint8_t randomMatrix[64];
};

// Every (q, position, level): one coefficient per block (intra blocks also carry a DC), six
// blocks per call.
TEST_P(Dequantizers, EveryQuantiserPositionAndLevel) {
    const Kind kind = GetParam();
    const bool intra = intraKind(kind);
    const int maxLevel = mpeg2Kind(kind) ? 2047 : 255;
    // A non-flat matrix shows any rounding toward minus infinity; the intra one is the default.
    QuantMatrices m;
    qmatrizes(defaultIntraMatrix, randomMatrix, m);
    const uint8_t* W = intra ? m.intraMatrix : m.nonIntraMatrix;
    int scanOf[64];
    for (int zz = 0; zz < 64; ++zz)
        scanOf[kScan.natural[zz]] = zz;
    int16_t mb[384];
    QuantizedBlock in[6] = {};
    long mismatches = 0;
    for (int code = 1; code <= 31; ++code)
        for (int n = 0; n < 64; ++n) {
            const bool dc = intra && n == 0;
            const int first = dc ? 0 : -maxLevel - (mpeg2Kind(kind) ? 1 : 0), last = dc ? 255 : maxLevel;
            int levels[6], queued = 0;
            auto flush = [&] {
                for (int b = queued; b < 6; ++b)
                    in[b] = in[0], levels[b] = levels[0];
                dequantize(kind, mb, code, m, in);
                for (int b = 0; b < 6; ++b) {
                    int16_t expected[64] = {};
                    if (intra)
                        expected[0] = static_cast<int16_t>(coefficient(kind, 0, in[b].dcLevel, W, code));
                    if (!dc) expected[n] = static_cast<int16_t>(coefficient(kind, n, levels[b], W, code));
                    mismatch(kind, expected);
                    if (std::memcmp(expected, mb + 64 * b, sizeof expected) != 0 && ++mismatches <= 5)
                        ADD_FAILURE() << "q " << code << " position " << n << " level " << levels[b]
                                      << ": got " << mb[64 * b + n] << " expected " << expected[n];
                }
                queued = 0;
            };
            for (int level = first; level <= last; ++level) {
                if (!dc && level == 0) continue;
                QuantizedBlock& b = in[queued];
                levels[queued] = level;
                b.dcLevel = dc ? level : (intra ? (level & 0xff) : 0);
                b.pairCount = dc ? 0 : 1;
                b.pairs[0] = {scanOf[n] - (intra ? 1 : 0), level};
                if (++queued == 6) flush();
            }
            if (queued) flush();
        }
    EXPECT_EQ(mismatches, 0);
}

// Random blocks of many coefficients, so that mismatch control sees every kind of sum.
TEST_P(Dequantizers, RandomBlocks) {
    const Kind kind = GetParam();
    const bool mpeg2 = mpeg2Kind(kind);
    std::mt19937 g(99);
    QuantMatrices m;
    for (int matrix = 0; matrix < 2; ++matrix) {
        if (matrix == 0)
            qmatrizes(defaultIntraMatrix, defaultNonIntraMatrix, m);
        else
            qmatrizes(randomMatrix, randomMatrix, m);
        const uint8_t* W = intraKind(kind) ? m.intraMatrix : m.nonIntraMatrix;
        for (int t = 0; t < 5000; ++t) {
            const int code = static_cast<int>(g() % 31) + 1;
            int QF[6][64];
            QuantizedBlock in[6];
            for (int b = 0; b < 6; ++b) {
                const int density = static_cast<int>(g() % 64);
                for (int i = 0; i < 64; ++i) {
                    const int range = (g() % 4 == 0) ? (mpeg2 ? 2047 : 255) : 8;
                    QF[b][i] = (static_cast<int>(g() % 64) < density)
                                   ? static_cast<int>(g() % (2 * range + 1)) - range
                                   : 0;
                }
                if (intraKind(kind)) QF[b][0] = static_cast<int>(g() % 256);
                toPairs(kind, QF[b], in[b]);
            }
            int16_t mb[384];
            dequantize(kind, mb, code, m, in);
            for (int b = 0; b < 6; ++b) {
                int16_t expected[64];
                reference(kind, QF[b], W, code, expected);
                // A non-intra block without pairs is not coded at all: it stays zero.
                if (!intraKind(kind) && in[b].pairCount == 0) std::memset(expected, 0, sizeof expected);
                ASSERT_EQ(std::memcmp(expected, mb + 64 * b, sizeof expected), 0)
                    << "case " << t << " block " << b;
            }
        }
    }
}

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    static const char* const names[] = {"mpeg2Intra", "mpeg2Inter", "mpeg1Intra", "mpeg1Inter"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, Dequantizers,
                         ::testing::Values(Kind::mpeg2Intra, Kind::mpeg2Inter, Kind::mpeg1Intra,
                                           Kind::mpeg1Inter),
                         kindName);

// The case that separates truncation from flooring: level -1, weight 19, q 1.
TEST(Dequantizer, Mpeg2IntraTruncatesTowardZero) {
    uint8_t intra[64];
    std::memcpy(intra, defaultIntraMatrix, 64);
    QuantMatrices m;
    qmatrizes(intra, defaultNonIntraMatrix, m);
    ASSERT_EQ(intra[2], 19);
    QuantizedBlock in[6] = {};
    for (QuantizedBlock& b : in)
        b.dcLevel = 128;
    in[0].pairCount = 1;
    // Natural position 2 (row 0, column 2) is zigzag position 5: run 4 after the DC.
    in[0].pairs[0] = {4, -1};
    int16_t mb[384];
    mpeg2DequantizeIntraMB(mb, 1, m, in);
    EXPECT_EQ(mb[2], -2);  // -38 / 16 truncated; flooring would give -3
}

}  // namespace
