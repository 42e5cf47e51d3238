/*
 * Quantises and reconstructs macroblocks of six 4x4 blocks while producing pairs whose runs are
 * counted in the 8x8 zigzag scan, so the result has the same form as that of the full coder. The
 * transform's scale factors are folded into step tables built once on first use, and both
 * directions read them through tables(). Coefficients are stored with the horizontal index major,
 * so cornerScan4x4 and its inverse translate between storage and scan order. Intra quantising
 * updates the DC predictors in the shared QuantizerState, so blocks must be coded in order.
 */
#include "quantize4x4/quantize4x4.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "videostream/scanOrders.h"

namespace quenmark {

// 4u + v of the stream position zigzagScan[cornerZigzagPositions[k]] = 8v + u.
const uint8_t cornerScan4x4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};

namespace {

// Steps per q and storage index. The quantising tables multiply by the scale ss and the
// dequantising ones divide by it, so the two sides work at different coefficient scales. The
// largest entry, about 22860 at q = 31 and index 15, fits int16_t.
struct Tables {
    int16_t quantIntra[32][16], quantInter[32][16], dequantIntra[32][16], dequantInter[32][16];
    float intraReciprocal[32][16], interReciprocal[32][16];  // 8 / Q
    Tables() {
        const double s[4] = {2.0, std::sqrt(2.0) / std::cos(M_PI / 8), 2.0,
                             std::sqrt(2.0) / std::cos(3 * M_PI / 8)};
        for (int q = 0; q < 32; ++q)
            for (int i = 0; i < 16; ++i) {
                // Storage index 7 is u = 1, v = 3 and takes weight W[25] = 22. Swapping u and v
                // would pick W[11] = 24, as the matrix is not symmetric.
                const int u = i / 4, v = i % 4;
                const double ss = s[u] * s[v];
                // The decoder weighs stream position (row v, column u) with W[8v + u].
                const double w = defaultIntraMatrix[8 * v + u];
                // Row 0 becomes a copy of row 1, so the reciprocals below have no zero divisor.
                const int qq = std::max(q, 1);
                quantIntra[q][i] = static_cast<int16_t>(std::lround(qq * 2 * w * ss));
                // The inter steps are the intra formulas with a flat weight of 16: 2 x 16 = 32
                // here and 16 x 16 = 256 for dequantising.
                quantInter[q][i] = static_cast<int16_t>(std::lround(qq * 32 * ss));
                dequantIntra[q][i] = static_cast<int16_t>(std::lround(qq * 16 * w / ss));
                dequantInter[q][i] = static_cast<int16_t>(std::lround(qq * 256 / ss));
                intraReciprocal[q][i] = 8.0f / static_cast<float>(quantIntra[q][i]);
                interReciprocal[q][i] = 8.0f / static_cast<float>(quantInter[q][i]);
            }
    }
};

// A function-local static is built on the first call, and C++ makes that initialisation
// thread-safe. Afterwards the tables are only read.
const Tables& tables() {
    static const Tables t;
    return t;
}

inline int clampQ(int q) {
    return std::clamp(q, 1, 31);
}
inline int component(int block) {
    return block < 4 ? 0 : block - 3;
}
inline int sign(int v) {
    return (v > 0) - (v < 0);
}

// Pairs over the corner scan from entry `first`; runs count every 8x8 zigzag position skipped.
void scan(const int16_t* levels, int first, QuantizedBlock& out) {
    out.pairCount = 0;
    // With the DC coded apart, counting starts after position 0. A level at zigzag position 9
    // followed by one at 11 gets run 1, although the two are neighbours in the corner scan.
    int previous = first == 0 ? -1 : 0;
    for (int k = first; k < 16; ++k) {
        const int v = levels[cornerScan4x4[k]];
        if (!v) continue;
        const int zz = cornerZigzagPositions[k];
        out.pairs[out.pairCount++] = {zz - previous - 1, v};
        previous = zz;
    }
}

// Storage index of each 8x8 zigzag position of the corner, -1 outside it.
struct ZigzagToStorage {
    int8_t storage[64];
    ZigzagToStorage() {
        // Filling every byte with 0xFF makes each int8_t entry -1.
        std::memset(storage, -1, sizeof storage);
        for (int k = 0; k < 16; ++k)
            storage[cornerZigzagPositions[k]] = static_cast<int8_t>(cornerScan4x4[k]);
    }
};
const ZigzagToStorage kZigzagToStorage;

// Positions outside the corner are skipped but still advance zz, so later levels inside it keep
// their right place.
template <typename F>
void forEachCoefficient(const QuantizedBlock& b, int start, F&& f) {
    int zz = start - 1;
    const int count = std::clamp(b.pairCount, 0, 64);
    for (int i = 0; i < count; ++i) {
        zz += b.pairs[i].run + 1;
        if (zz < 0 || zz > 63) return;
        const int storage = kZigzagToStorage.storage[zz];
        if (storage >= 0) f(storage, b.pairs[i].level);  // nothing lands outside the corner
    }
}

}  // namespace

// The row has 16 entries in storage order and stays valid for the life of the program.
const int16_t* getQuantizerIntra4x4(int q) {
    return tables().quantIntra[clampQ(q)];
}
const int16_t* getQuantizerInter4x4(int q) {
    return tables().quantInter[clampQ(q)];
}
const int16_t* getDequantizerIntra4x4(int q) {
    return tables().dequantIntra[clampQ(q)];
}
const int16_t* getDequantizerInter4x4(int q) {
    return tables().dequantInter[clampQ(q)];
}

// Reads mb without clearing it, unlike the 8x8 quantisers, and does not apply s.coefficientLimit.
void mpeg2QuantizeIntraMB4x4up(const int16_t* mb, int q, QuantizerState& s, QuantizedBlock out[6]) {
    const float* rcp = tables().intraReciprocal[clampQ(q)];
    for (int b = 0; b < 6; ++b) {
        const int16_t* block = mb + 16 * b;
        int16_t levels[16];
        for (int i = 1; i < 16; ++i) {
            const int x = block[i];
            // Rounds to nearest: with a step of 100, |x| = 30 gives 2.4 and level 2, while 32
            // gives 2.56 and level 3.
            const int v = std::min(2047, static_cast<int>(static_cast<float>(std::abs(x)) * rcp[i] + 0.5f));
            levels[i] = static_cast<int16_t>(x < 0 ? -v : v);
        }
        levels[0] = 0;
        // The 4x4 DC of a flat block of s is 64 s: the level is s.
        const int dc = block[0];
        const int dcLevel =
            dc <= 0 ? 0 : std::min(255, static_cast<int>(static_cast<float>(dc) / 64.0f + 0.5f));
        QuantizedBlock& o = out[b];
        o.dcLevel = dcLevel;
        o.dcDifferential = dcLevel - s.dcPredictor[component(b)];
        s.dcPredictor[component(b)] = dcLevel;
        scan(levels, 1, o);
    }
}

int mpeg2QuantizeInterMB4x4up_sse(const int16_t* mb, int q, QuantizedBlock out[6]) {
    const float* rcp = tables().interReciprocal[clampQ(q)];
    int cbp = 0;
    for (int b = 0; b < 6; ++b) {
        const int16_t* block = mb + 16 * b;
        int16_t levels[16];
        for (int i = 0; i < 16; ++i)
            levels[i] = static_cast<int16_t>(
                std::clamp(static_cast<int>(static_cast<float>(block[i]) * rcp[i]), -2047, 2047));
        QuantizedBlock& o = out[b];
        o.dcLevel = o.dcDifferential = 0;
        scan(levels, 0, o);
        if (o.pairCount) cbp |= 32 >> b;
    }
    return cbp;
}

void mpeg2DequantizeIntraMB4x4down(int16_t* mb, int q, const QuantizedBlock in[6]) {
    const int16_t* D = tables().dequantIntra[clampQ(q)];
    for (int b = 0; b < 6; ++b) {
        int16_t* block = mb + 16 * b;
        std::memset(block, 0, 16 * sizeof(int16_t));
        // The reconstructed DC is 16 per level against 64 on the forward side, so a flat block of
        // 10 goes in as 640 and comes back as 160.
        block[0] = static_cast<int16_t>(16 * std::clamp(in[b].dcLevel, 0, 255));
        forEachCoefficient(in[b], 1, [&](int i, int level) {
            block[i] = static_cast<int16_t>(std::clamp(level * D[i] / 16, -2048, 2047));
        });
    }
}

void mpeg2DequantizeInterMB4x4down(int16_t* mb, int q, const QuantizedBlock in[6]) {
    const int16_t* D = tables().dequantInter[clampQ(q)];
    for (int b = 0; b < 6; ++b) {
        int16_t* block = mb + 16 * b;
        std::memset(block, 0, 16 * sizeof(int16_t));
        forEachCoefficient(in[b], 0, [&](int i, int level) {
            // At q = 1 and index 0, D is 64, so level 40 gives 81 x 64 / 32 = 162, close to the
            // ideal 160 at this scale.
            block[i] = static_cast<int16_t>(std::clamp((2 * level + sign(level)) * D[i] / 32, -2048, 2047));
        });
    }
}

}  // namespace quenmark
