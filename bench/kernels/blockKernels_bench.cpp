// Block kernels, scalar against each SIMD level: one call per iteration on cache-resident data.

#include <cstring>
#include <vector>

#include "bench/kernels/kernelLevels.h"
#include "block/blockKernels.h"

using namespace quenmark;

namespace {

constexpr int kStride = 736;  // a 720-sample plane with its border

// Input and output areas for all the kernels, filled by fixed formulas so that each level works on
// the same data. The small blocks are aligned to 32 bytes; the planes are 40 rows of 736 bytes,
// 29440 in all.
struct Data {
    std::vector<uint8_t> plane, plane2;
    alignas(32) uint8_t a[256], b[256], c[256], out[256];
    alignas(32) int16_t residual[256], coef[256];
    Data() : plane(kStride * 40), plane2(kStride * 40) {
        for (size_t i = 0; i < plane.size(); ++i) {
            // The cast keeps the low 8 bits: i = 40 gives 280 + 1 = 281, stored as 25. The shifted
            // term changes the pattern every 32 bytes.
            plane[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
            plane2[i] = static_cast<uint8_t>(i * 13 + 3);
        }
        for (int i = 0; i < 256; ++i) {
            a[i] = static_cast<uint8_t>(i * 3);
            b[i] = static_cast<uint8_t>(i * 5 + 1);
            c[i] = static_cast<uint8_t>(255 - i);
            // Runs through -30 to 30 and starts again, so residuals of both signs occur.
            residual[i] = static_cast<int16_t>(i % 61 - 30);
        }
    }
};

// Registers one kernel under "block/" for the SIMD levels. The call receives the kernel table, the
// data and a position in the first plane; lambdas that work on the small blocks alone leave that
// last parameter unnamed.
template <typename Call>
void reg(const char* name, Call call) {
    registerPerLevel(std::string("block/") + name, [call](benchmark::State& s, KernelIsa isa) {
        const BlockKernels& k = *blockKernelsFor(isa);
        // Built afresh for each run, outside the timing loop, so what one benchmark writes does
        // not reach the next.
        Data d;
        // Row 3, column 5, that is byte 2213. A 16-row block from here ends at row 18, and one
        // more row for vertical half-sample averaging is still far inside the 40.
        uint8_t* p = d.plane.data() + 3 * kStride + 5;  // unaligned, as motion vectors make it
        // The data is not reset between iterations: whatever a kernel writes at p is still there
        // when the next call starts.
        for (auto _ : s) {
            call(k, d, p);
            benchmark::ClobberMemory();
        }
    });
}

const bool registered = [] {
    reg("get16x16_fp", [](const BlockKernels& k, Data& d, uint8_t* p) { k.get16x16_fp(p, d.out, kStride); });
    reg("get16x16_hpX",
        [](const BlockKernels& k, Data& d, uint8_t* p) { k.get16x16_hpX(p, d.out, kStride); });
    reg("get16x16_hpY",
        [](const BlockKernels& k, Data& d, uint8_t* p) { k.get16x16_hpY(p, d.out, kStride); });
    reg("get16x16_hpXY",
        [](const BlockKernels& k, Data& d, uint8_t* p) { k.get16x16_hpXY(p, d.out, kStride); });
    reg("get8x8_hpXY", [](const BlockKernels& k, Data& d, uint8_t* p) { k.get8x8_hpXY(p, d.out, kStride); });
    reg("get4x4_hpXY", [](const BlockKernels& k, Data& d, uint8_t* p) { k.get4x4_hpXY(p, d.out, kStride); });
    // Kernels that return a number pass it to DoNotOptimize, so that the result counts as used;
    // for the others the ClobberMemory in reg does this for the written blocks.
    reg("diff16x16_SE", [](const BlockKernels& k, Data& d, uint8_t*) {
        benchmark::DoNotOptimize(k.diff16x16_SE(d.a, d.b, d.residual));
    });
    reg("diffInterpolated16x16_SE", [](const BlockKernels& k, Data& d, uint8_t*) {
        benchmark::DoNotOptimize(k.diffInterpolated16x16_SE(d.a, d.b, d.c, d.out, d.residual));
    });
    reg("diff8x8_SE", [](const BlockKernels& k, Data& d, uint8_t*) {
        benchmark::DoNotOptimize(k.diff8x8_SE(d.a, d.b, d.residual));
    });
    reg("put16x16_byte2short",
        [](const BlockKernels& k, Data& d, uint8_t*) { k.put16x16_byte2short(d.a, d.coef); });
    reg("put16x16_MAD", [](const BlockKernels& k, Data& d, uint8_t*) {
        benchmark::DoNotOptimize(k.put16x16_MAD(d.residual, d.coef));
    });
    reg("put8x8_MAD", [](const BlockKernels& k, Data& d, uint8_t*) {
        benchmark::DoNotOptimize(k.put8x8_MAD(d.residual, d.coef));
    });
    reg("get8x8_byte2short",
        [](const BlockKernels& k, Data& d, uint8_t* p) { k.get8x8_byte2short(p, d.coef, kStride); });
    // Both planes are read at the same row, column and stride, so the two sources are equally far
    // from the start of their planes.
    reg("diff8x8_byte2short", [](const BlockKernels& k, Data& d, uint8_t* p) {
        k.diff8x8_byte2short(p, d.plane2.data() + 3 * kStride + 5, d.coef, kStride);
    });
    // Takes a position 16 bytes into the first row instead of p, whose column 5 is uneven on
    // purpose.
    reg("zap16x16",
        [](const BlockKernels& k, Data& d, uint8_t*) { k.zap16x16(d.plane.data() + 16, kStride); });
    reg("put16x16_byte",
        [](const BlockKernels& k, Data& d, uint8_t* p) { k.put16x16_byte(d.a, p, kStride); });
    reg("interpolate8x8",
        [](const BlockKernels& k, Data& d, uint8_t* p) { k.interpolate8x8(d.a, d.b, p, kStride); });
    reg("put8x8_short2byte",
        [](const BlockKernels& k, Data& d, uint8_t* p) { k.put8x8_short2byte(d.residual, p, kStride); });
    reg("add8x8_short2byte",
        [](const BlockKernels& k, Data& d, uint8_t* p) { k.add8x8_short2byte(d.residual, p, kStride); });
    reg("add4x4_short2byte",
        [](const BlockKernels& k, Data& d, uint8_t* p) { k.add4x4_short2byte(d.residual, p, kStride); });
    reg("varFrame16x16", [](const BlockKernels& k, Data&, uint8_t* p) {
        benchmark::DoNotOptimize(k.varFrame16x16(p, kStride));
    });
    reg("varFrame8x8", [](const BlockKernels& k, Data&, uint8_t* p) {
        benchmark::DoNotOptimize(k.varFrame8x8(p, kStride));
    });
    return true;
}();

}  // namespace
