// The SAD kernels at every ISA level the processor runs: one call per iteration, on blocks of
// a 720-wide plane.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dfd/dfd.h"

using namespace quenmark;

namespace {

constexpr int kStride = 720;

// The fixed seed gives the same bytes in every run, so figures from different runs and ISA levels
// rest on equal data. The planes are 48 rows high and block holds 16x16 bytes.
struct Data {
    Data() : cur(kStride * 48), refA(kStride * 48), refB(kStride * 48), block(256) {
        std::mt19937 rng(1);
        for (auto* v : {&cur, &refA, &refB, &block})
            for (auto& b : *v)
                b = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> cur, refA, refB, block;
};

// Built on the first call and shared from then on, so filling the planes falls outside the timed
// loops.
const Data& data() {
    static const Data d;
    return d;
}

// Many16: sixteen candidates in one dfd16x16_many call (a star search's typical count),
// figures per call.
enum Kernel { Full, Sub32, Sub32MB, Sub64MB, Did64MB, Area8x8, Many16 };

void run(benchmark::State& state, KernelIsa isa, Kernel kernel) {
    const dfd::DfdKernels* k = dfd::dfdKernelsFor(isa);
    if (!k) {
        state.SkipWithError("ISA level not available");
        return;
    }
    const Data& d = data();
    alignas(32) uint8_t g32[32], g64[64];
    // The inputs for the _MB kernels are prepared once, from the block at cur + 5, so their
    // figures leave this step out. The other kernels are handed the pixels themselves.
    k->setInput_dfd16x16_sub32_sse(d.cur.data() + 5, kStride, g32);
    k->setInput_dfd16x16_sub64_sse(d.cur.data() + 5, kStride, g64);
    int offset = 0;
    for (auto _ : state) {
        // References start at row 8 and move right by up to 511. With the 3 columns and 3 rows
        // that Many16 adds, a 16x16 block ends at column 529 and row 26, inside the 720x48 plane.
        const uint8_t* ref = d.refA.data() + kStride * 8 + offset;
        const uint8_t* refB = d.refB.data() + kStride * 8 + offset;
        uint32_t r = 0;
        switch (kernel) {
            case Full:
                r = k->dfd16x16(d.block.data(), ref, kStride);
                break;
            case Sub32:
                r = k->dfd16x16_sub32(d.cur.data() + offset, ref, kStride);
                break;
            case Sub32MB:
                r = k->dfd16x16_sub32_MB(g32, ref, kStride);
                break;
            case Sub64MB:
                r = k->dfd16x16_sub64_MB(g64, ref, kStride);
                break;
            // The one case that takes two references, both at the same offset in their planes.
            case Did64MB:
                r = k->did16x16_sub64_MB(g64, ref, refB, kStride);
                break;
            case Area8x8:
                r = k->dfd8x8_sub32(d.cur.data() + offset, ref, kStride);
                break;
            case Many16: {
                const uint8_t* refs[16];
                uint32_t errors[16];
                // The candidates form a 4x4 grid of neighbouring positions: i = 6 lies 2 pixels
                // right and 1 row down.
                for (int i = 0; i < 16; ++i)
                    refs[i] = ref + (i % 4) + (i / 4) * kStride;
                k->dfd16x16_many(d.cur.data() + 5, refs, 16, kStride, errors);
                // One result stands for the sixteen, since r just has to keep the work observable.
                r = errors[15];
                break;
            }
        }
        benchmark::DoNotOptimize(r);
        offset = (offset + 1) & 511;  // any alignment, as a search meets them
    }
}

// Names take the form "dfd16x16/avx2". A level this processor lacks is registered too; run then
// reports it as skipped, so the list of names is the same everywhere.
void registerAll() {
    const struct {
        Kernel kernel;
        const char* name;
    } kernels[] = {{Full, "dfd16x16"},
                   {Sub32, "dfd16x16_sub32"},
                   {Sub32MB, "dfd16x16_sub32_MB"},
                   {Sub64MB, "dfd16x16_sub64_MB"},
                   {Did64MB, "did16x16_sub64_MB"},
                   {Area8x8, "dfd8x8_sub32"},
                   {Many16, "dfd16x16_many16"}};
    for (const auto& kernel : kernels)
        for (KernelIsa isa : {KernelIsa::scalar, KernelIsa::sse2, KernelIsa::avx2}) {
            const std::string name = std::string(kernel.name) + "/" + kernelIsaName(isa);
            // The library keeps isa and the kernel and passes them to run after the state.
            benchmark::RegisterBenchmark(name.c_str(), run, isa, kernel.kernel);
        }
}

// The comma expression gives the void call a value to initialise with, so registration happens
// during static initialisation, before main looks for benchmarks.
const int registered = (registerAll(), 0);

}  // namespace
