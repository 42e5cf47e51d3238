/*
 * Turns macroblocks of transform coefficients into DC levels and (run, level) pairs, and rebuilds
 * coefficients from those pairs the way a decoder would. The MPEG-2 quantisers get their levels
 * and a bit mask of the nonzero ones from a kernel table, reorder the mask into zigzag order and
 * visit just the set bits; the MPEG-1 ones compute levels with integer division and walk the scan.
 * Both directions take their step sizes from the tables built by qmatrizes, so that must run
 * first. Quantising clears the coefficients, so whatever needs the originals, such as
 * checkQntRange, has to come earlier. Intra calls also update the DC predictors in QuantizerState,
 * which makes macroblock order matter.
 */
#include "quantize/quantize.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "quantize/quantizeFill.h"
#include "shared/kernelTables.h"
#include "videostream/scanOrders.h"

namespace quenmark {

// In natural (row by row) order, not zigzag. The reduced 4x4 coder builds its intra tables from
// these weights too, so a change here alters both coders.
const uint8_t defaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,
};

// With a flat weight of 16 the product P is 32q, so the non-intra level 16x / P comes down to x /
// (2q).
const uint8_t defaultNonIntraMatrix[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
};

namespace {

// Scan position of each natural index.
constexpr auto kScanPosition = [] {
    // Inverse of zigzagScan, built at compile time: if zigzagScan[zz] is n, then t[n] is zz.
    std::array<uint8_t, 64> t{};
    for (int zz = 0; zz < 64; ++zz)
        t[zigzagScan[zz]] = static_cast<uint8_t>(zz);
    return t;
}();

// The scan positions of the nonzero levels (bit k for scan position k), from their natural bits.
uint64_t scanBits(uint64_t nonzero) {
    // Each step takes the lowest set bit, and nonzero &= nonzero - 1 then removes it, so the loop
    // runs once per nonzero level instead of 64 times.
    uint64_t scan = 0;
    for (; nonzero; nonzero &= nonzero - 1)
        scan |= uint64_t{1} << kScanPosition[std::countr_zero(nonzero)];
    return scan;
}

// Pairs from the scan positions set in `scan`, each run counting the positions since `previous`.
void emitPairs(const int16_t* levels, uint64_t scan, int previous, QuantizedBlock& out) {
    // Appends after the pairs already in the block, so the caller must set pairCount to 0 first.
    // With previous 0 and bits 1 and 4 set, the runs are 0 and 2. Zeros after the last set bit
    // produce no pair.
    int count = out.pairCount;
    for (; scan; scan &= scan - 1) {
        const int zz = std::countr_zero(scan);
        out.pairs[count++] = {zz - previous - 1, levels[zigzagScan[zz]]};
        previous = zz;
    }
    out.pairCount = count;
}

// Pairs over the scan positions first..last-1 from the nonzero bits of the levels (natural
// order): the same pairs as a walk over every position, visiting only the nonzero ones.
void scanNonzero(const int16_t* levels, uint64_t nonzero, int first, int last, QuantizedBlock& out) {
    uint64_t scan = scanBits(nonzero);
    // A shift by 64 is undefined in C++, so a full-length scan skips the mask.
    if (last < 64) scan &= (uint64_t{1} << last) - 1;
    // Drops the positions below first. For intra blocks this removes the DC, whose bit may be set
    // because the kernel treats position 0 like the others.
    scan &= ~uint64_t{0} << first;
    emitPairs(levels, scan, first - 1, out);
}

// cornerPrefix[n]: the scan bits of the first n corner positions.
constexpr auto kCornerPrefix = [] {
    // Entry 0 stays empty and entry 16 covers the whole corner, so the entries from first up to
    // end are prefix[end] without prefix[first].
    std::array<uint64_t, 17> t{};
    for (size_t n = 1; n <= 16; ++n)
        t[n] = t[n - 1] | uint64_t{1} << cornerZigzagPositions[n - 1];
    return t;
}();

// Pairs over the corner positions cornerZigzagPositions[first..first+count-1] from the nonzero
// bits; runs count every scan position skipped, inside the corner or not.
void scanCorner(const int16_t* levels, uint64_t nonzero, int first, int count, QuantizedBlock& out) {
    // A limit of 0 makes the intra caller pass a count of -1. It is raised to 0, end then equals
    // first, and no pairs are written.
    const int end = std::min(16, first + std::max(count, 0));
    if (end <= first) return;
    const uint64_t scan = scanBits(nonzero) & kCornerPrefix[static_cast<size_t>(end)] &
                          ~kCornerPrefix[static_cast<size_t>(first)];
    // Runs start counting after position -1 when the DC is part of the scan, and after position 0
    // when it is coded separately.
    emitPairs(levels, scan, first == 0 ? -1 : 0, out);
}

// Keeps q on a filled row of the tables. Row 0 holds zeros, which the MPEG-1 quantisers and
// checkQntRange would divide by.
inline int clampQ(int q) {
    return std::clamp(q, 1, 31);
}
// Keeps the scan loops inside the 64 entries of zigzagScan and the mask shift in scanNonzero
// within 64 bits.
inline int clampLimit(int limit) {
    return std::clamp(limit, 0, 64);
}

// Pairs from the levels (natural order) over the scan positions first..last-1.
void scanRange(const int16_t* levels, int first, int last, QuantizedBlock& out) {
    // Levels 5, 0, 0, -1 from position first give the pairs (0, 5) and (2, -1); a run still open
    // at the end is dropped.
    int run = 0;
    for (int zz = first; zz < last; ++zz) {
        const int v = levels[zigzagScan[zz]];
        if (v == 0) {
            ++run;
            continue;
        }
        out.pairs[out.pairCount++] = {run, v};
        run = 0;
    }
}

// Blocks 0 to 3 share the luma predictor 0, block 4 uses 1 and block 5 uses 2.
inline int component(int block) {
    return block < 4 ? 0 : block - 3;
}

// The 12-bit signed range of reconstructed coefficients.
int clampRec(int v) {
    return std::clamp(v, -2048, 2047);
}

// Makes the sum of the 64 coefficients odd by flipping the lowest bit of the last one. A block
// holding just a DC of 1024 has an even sum, so block[63] goes from 0 to 1. It must run after
// clamping, since the sum has to cover the final values; the change itself stays in range, as 2047
// drops to 2046 and -2048 rises to -2047.
void mismatchControl(int16_t* block) {
    int sum = 0;
    for (int i = 0; i < 64; ++i)
        sum += block[i];
    if ((sum & 1) == 0) block[63] = static_cast<int16_t>((block[63] & 1) ? block[63] - 1 : block[63] + 1);
}

inline int sign(int v) {
    return (v > 0) - (v < 0);
}

// Walks the pairs of a block from scan position `start`, handing (natural index, level) on.
template <typename F>
void forEachCoefficient(const QuantizedBlock& b, int start, F&& f) {
    // Starts one before the first position, so that a run of 0 lands exactly on start.
    int zz = start - 1;
    const int count = std::clamp(b.pairCount, 0, 64);
    for (int i = 0; i < count; ++i) {
        zz += b.pairs[i].run + 1;
        if (zz < 0 || zz > 63) return;  // malformed list: nothing outside the block
        f(zigzagScan[zz], b.pairs[i].level);
    }
}

}  // namespace

void qmatrizes(const uint8_t intraMatrix[64], const uint8_t nonIntraMatrix[64], QuantMatrices& out) {
    std::memcpy(out.intraMatrix, intraMatrix, 64);
    std::memcpy(out.nonIntraMatrix, nonIntraMatrix, 64);
    // Row 0 is zeroed so it holds defined values; the functions here clamp q to 1..31 and don't
    // read it.
    for (int i = 0; i < 64; ++i) {
        out.intra[0][i] = out.nonIntra[0][i] = 0;
        out.intraReciprocal[0][i] = out.nonIntraReciprocal[0][i] = 0.0f;
    }
    for (int q = 1; q < 32; ++q)
        for (int i = 0; i < 64; ++i) {
            // A zero weight is invalid in a matrix; it is taken as 1 so that nothing divides by 0.
            const int wi = std::max<int>(intraMatrix[i], 1), wn = std::max<int>(nonIntraMatrix[i], 1);
            // The largest product, 255 x 2 x 31 = 15810, fits int16_t.
            out.intra[q][i] = static_cast<int16_t>(wi * 2 * q);
            out.nonIntra[q][i] = static_cast<int16_t>(wn * 2 * q);
            // The intra factor is 16 times finer than the non-intra one, because the intra kernel
            // rounds by adding 8 and shifting right by 4. With P = 64 and x = 100, 100 x 4 = 400,
            // and 408 >> 4 gives 25.
            out.intraReciprocal[q][i] = 256.0f / static_cast<float>(out.intra[q][i]);
            out.nonIntraReciprocal[q][i] = 16.0f / static_cast<float>(out.nonIntra[q][i]);
        }
}

void mpeg2QuantizeIntraMB(int16_t* mb, int q, const QuantMatrices& m, QuantizerState& s,
                          QuantizedBlock out[6], int fdctMode) {
    q = clampQ(q);
    const int limit = clampLimit(s.coefficientLimit);
    const QuantKernels& k = quantKernels();
    alignas(16) int16_t levels[64];
    for (int b = 0; b < 6; ++b) {
        int16_t* block = mb + 64 * b;
        // Read before the kernel call, which clears the block.
        const int dc = block[0];
        // DC / 8 rounded half up; an intra DC is never negative, so 0..255.
        const int dcLevel = dc <= 0 ? 0 : std::min(255, (2 * dc + 8) >> 4);
        const uint64_t nonzero = k.mpeg2IntraLevels(block, levels, m.intraReciprocal[q]);
        QuantizedBlock& o = out[b];
        o.dcLevel = dcLevel;
        // The difference needs the predictor of the preceding block of the same component, so it
        // is taken before the predictor is overwritten. Predictors carry over to the next
        // macroblock until the caller resets them.
        o.dcDifferential = dcLevel - s.dcPredictor[component(b)];
        s.dcPredictor[component(b)] = dcLevel;
        o.pairCount = 0;
        // The limit counts the DC as its first position, leaving limit - 1 for the AC levels. At
        // limit 0 or 1 no pairs are written, but the DC level still is.
        if (fdctMode == 1)
            scanCorner(levels, nonzero, 1, limit - 1, o);
        else if (limit > 1)
            scanNonzero(levels, nonzero, 1, limit, o);
    }
}

int mpeg2QuantizeInterMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizerState& s,
                         QuantizedBlock out[6], int fdctMode) {
    q = clampQ(q);
    const int limit = clampLimit(s.coefficientLimit);
    const QuantKernels& k = quantKernels();
    alignas(16) int16_t levels[64];
    int cbp = 0;
    for (int b = 0; b < 6; ++b) {
        const uint64_t nonzero = k.mpeg2InterLevels(mb + 64 * b, levels, m.nonIntraReciprocal[q]);
        QuantizedBlock& o = out[b];
        o.dcLevel = o.dcDifferential = 0;
        o.pairCount = 0;
        if (fdctMode == 1)
            scanCorner(levels, nonzero, 0, limit, o);
        else if (nonzero && limit > 0)
            scanNonzero(levels, nonzero, 0, limit, o);
        // Tested after the limit is applied: a block whose nonzero levels all lie beyond the limit
        // counts as not coded.
        if (o.pairCount) cbp |= 32 >> b;
    }
    return cbp;
}

void mpeg1QuantizeIntraMB(int16_t* mb, int q, const QuantMatrices& m, QuantizerState& s,
                          QuantizedBlock out[6]) {
    q = clampQ(q);
    const int limit = clampLimit(s.coefficientLimit);
    const int16_t* P = m.intra[q];
    int16_t levels[64];
    for (int b = 0; b < 6; ++b) {
        int16_t* block = mb + 64 * b;
        const int dc = block[0];
        const int dcLevel = dc <= 0 ? 0 : std::min(255, (dc + 4) / 8);
        for (int i = 0; i < 64; ++i) {
            const int x = block[i], p = P[i];
            // Adding half of P rounds to nearest: x = -50 with P = 64 gives (800 + 32) / 64 = 13,
            // stored as -13. Levels are capped at 255, and checkQntRange can find a q that avoids
            // this clipping.
            const int v = 16 * std::abs(x) + p / 2;
            const int level = v >= p ? std::min(255, v / p) : 0;
            levels[i] = static_cast<int16_t>(x < 0 ? -level : level);
        }
        std::memset(block, 0, 64 * sizeof(int16_t));
        QuantizedBlock& o = out[b];
        o.dcLevel = dcLevel;
        o.dcDifferential = dcLevel - s.dcPredictor[component(b)];
        s.dcPredictor[component(b)] = dcLevel;
        o.pairCount = 0;
        scanRange(levels, 1, limit, o);
    }
}

int mpeg1QuantizeInterMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizerState& s,
                         QuantizedBlock out[6]) {
    q = clampQ(q);
    const int limit = clampLimit(s.coefficientLimit);
    const int16_t* P = m.nonIntra[q];
    int16_t levels[64];
    int cbp = 0;
    for (int b = 0; b < 6; ++b) {
        int16_t* block = mb + 64 * b;
        // Division truncates toward zero without rounding, so small errors vanish: with P = 64,
        // values from -3 to 3 give 0, while 50 gives 12.
        for (int i = 0; i < 64; ++i)
            levels[i] = static_cast<int16_t>(std::clamp(16 * block[i] / P[i], -255, 255));
        std::memset(block, 0, 64 * sizeof(int16_t));
        QuantizedBlock& o = out[b];
        o.dcLevel = o.dcDifferential = 0;
        o.pairCount = 0;
        scanRange(levels, 0, limit, o);
        if (o.pairCount) cbp |= 32 >> b;
    }
    return cbp;
}

void mpeg2DequantizeIntraMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizedBlock in[6]) {
    q = clampQ(q);
    const int16_t* P = m.intra[q];
    for (int b = 0; b < 6; ++b) {
        int16_t* block = mb + 64 * b;
        // The pairs carry nonzero levels alone, so the remaining positions must be zero
        // beforehand.
        std::memset(block, 0, 64 * sizeof(int16_t));
        block[0] = static_cast<int16_t>(clampRec(8 * in[b].dcLevel));
        // Integer division truncates toward zero, as the standard's "/" does.
        forEachCoefficient(in[b], 1, [&](int n, int level) {
            block[n] = static_cast<int16_t>(clampRec(level * P[n] / 16));
        });
        mismatchControl(block);
    }
}

void mpeg2DequantizeInterMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizedBlock in[6]) {
    q = clampQ(q);
    const int16_t* P = m.nonIntra[q];
    for (int b = 0; b < 6; ++b) {
        int16_t* block = mb + 64 * b;
        std::memset(block, 0, 64 * sizeof(int16_t));
        // Skipping here matters: mismatchControl would see an even sum of 0 and write a 1 into the
        // last coefficient.
        if (in[b].pairCount <= 0) continue;
        forEachCoefficient(in[b], 0, [&](int n, int level) {
            // Adding sign(level) puts the result mid-interval, making up for the truncation in the
            // quantiser: level 12 with P = 64 gives 25 x 64 / 32 = 50.
            block[n] = static_cast<int16_t>(clampRec((2 * level + sign(level)) * P[n] / 32));
        });
        mismatchControl(block);
    }
}

void mpeg1DequantizeIntraMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizedBlock in[6]) {
    q = clampQ(q);
    const int16_t* P = m.intra[q];
    for (int b = 0; b < 6; ++b) {
        int16_t* block = mb + 64 * b;
        std::memset(block, 0, 64 * sizeof(int16_t));
        block[0] = static_cast<int16_t>(8 * std::clamp(in[b].dcLevel, 0, 255));
        forEachCoefficient(in[b], 1, [&](int n, int level) {
            int rec = level * P[n] / 16;
            // MPEG-1 forces each coefficient odd instead of correcting the block's sum. An even
            // value moves one toward zero, so 52 becomes 51 and -52 becomes -51; 0 stays 0 because
            // its sign is 0. The DC is exempt.
            if ((rec & 1) == 0) rec -= sign(rec);
            block[n] = static_cast<int16_t>(clampRec(rec));
        });
    }
}

void mpeg1DequantizeInterMB(int16_t* mb, int q, const QuantMatrices& m, const QuantizedBlock in[6]) {
    q = clampQ(q);
    const int16_t* P = m.nonIntra[q];
    for (int b = 0; b < 6; ++b) {
        int16_t* block = mb + 64 * b;
        std::memset(block, 0, 64 * sizeof(int16_t));
        forEachCoefficient(in[b], 0, [&](int n, int level) {
            int rec = (2 * level + sign(level)) * P[n] / 32;
            if ((rec & 1) == 0) rec -= sign(rec);
            block[n] = static_cast<int16_t>(clampRec(rec));
        });
    }
}

int checkQntRange(const int16_t* mb, int q, bool intra, const QuantMatrices& m) {
    // Tries each q in turn. With weight 16, an intra AC value of 2000 gives level 333 at q = 3 and
    // 250 at q = 4, so 4 is returned. If nothing below 31 fits, 31 is returned untested and the
    // quantisers' own clamp to 255 takes over.
    for (q = clampQ(q); q < 31; ++q) {
        const int16_t* P = intra ? m.intra[q] : m.nonIntra[q];
        bool fits = true;
        for (int b = 0; b < 6 && fits; ++b)
            for (int i = intra ? 1 : 0; i < 64; ++i) {
                const int a = std::abs(mb[64 * b + i]), p = P[i];
                // The quantisers' own rules: intra (16|a| + P/2) / P, non-intra 16|a| / P.
                const int level = intra ? (16 * a + p / 2) / p : 16 * a / p;
                if (level > 255) {
                    fits = false;
                    break;
                }
            }
        if (fits) return q;
    }
    return 31;
}

namespace {
using QuantTables = KernelTables<QuantKernels, fillQuantKernelsScalar, sse2::fillQuantKernelsSse2,
                                 avx2::fillQuantKernelsAvx2>;
}  // namespace

// The MPEG-2 quantisers fetch this table once per macroblock; the MPEG-1 ones do without it.
const QuantKernels& quantKernels() {
    return QuantTables::inUse();
}

const QuantKernels* quantKernelsFor(KernelIsa isa) {
    return QuantTables::upTo(isa);
}

}  // namespace quenmark
