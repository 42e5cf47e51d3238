// MPEG-2 level kernels per block at every level, and a whole non-intra macroblock through
// the quantiser (levels and scan) at the level in use.

#include <cstring>

#include "bench/kernels/kernelLevels.h"
#include "quantize/quantize.h"

using namespace quenmark;

namespace {

template <typename Pick>
void reg(const char* name, Pick pick, bool intra) {
    registerPerLevel(std::string("quantize/") + name, [pick, intra](benchmark::State& s, KernelIsa isa) {
        const QuantKernels* k = quantKernelsFor(isa);
        if (!k) {
            s.SkipWithError("no kernels at this level");
            return;
        }
        static QuantMatrices m;
        qmatrizes(defaultIntraMatrix, defaultNonIntraMatrix, m);
        alignas(16) int16_t source[64], levels[64];
        for (int i = 0; i < 64; ++i)
            source[i] = static_cast<int16_t>(i * 29 % 801 - 400);
        const float* rcp = intra ? m.intraReciprocal[6] : m.nonIntraReciprocal[6];
        // The kernels clear their input and take the same steps whatever the values, so the
        // block is filled once and the later rounds time the same work.
        alignas(16) int16_t block[64];
        std::memcpy(block, source, sizeof block);
        for (auto _ : s) {
            benchmark::DoNotOptimize(pick(*k)(block, levels, rcp));
            benchmark::DoNotOptimize(levels);
            benchmark::ClobberMemory();
        }
    });
}

// A non-intra macroblock of small residual coefficients, as the picture coder sees most: few
// levels survive at a middle quantiser.
void BM_mpeg2QuantizeInterMB(benchmark::State& s) {
    static QuantMatrices m;
    qmatrizes(defaultIntraMatrix, defaultNonIntraMatrix, m);
    alignas(16) int16_t source[384], mb[384];
    uint32_t x = 12345;
    for (int16_t& v : source) {
        x = x * 1103515245u + 12345u;
        const int r = static_cast<int>(x >> 16) % 200 - 100;
        v = static_cast<int16_t>(r * r * r / 10000);
    }
    QuantizerState state;
    QuantizedBlock out[6];
    for (auto _ : s) {
        std::memcpy(mb, source, sizeof mb);
        benchmark::DoNotOptimize(mpeg2QuantizeInterMB(mb, 8, m, state, out, 0));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_mpeg2QuantizeInterMB);

const bool registered = [] {
    reg(
        "mpeg2IntraLevels", [](const QuantKernels& k) { return k.mpeg2IntraLevels; }, true);
    reg(
        "mpeg2InterLevels", [](const QuantKernels& k) { return k.mpeg2InterLevels; }, false);
    return true;
}();

}  // namespace
