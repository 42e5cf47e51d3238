// MPEG-2 level kernels per block, scalar against SSE2.

#include <cstring>

#include "bench/kernels/kernelLevels.h"
#include "quantize/quantize.h"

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
        alignas(16) int16_t source[64], block[64], levels[64];
        for (int i = 0; i < 64; ++i)
            source[i] = static_cast<int16_t>(i * 29 % 801 - 400);
        const float* rcp = intra ? m.intraReciprocal[6] : m.nonIntraReciprocal[6];
        for (auto _ : s) {
            std::memcpy(block, source, sizeof block);
            pick (*k)(block, levels, rcp);
            benchmark::DoNotOptimize(levels);
        }
    });
}

const bool registered = [] {
    reg(
        "mpeg2IntraLevels", [](const QuantKernels& k) { return k.mpeg2IntraLevels; }, true);
    reg(
        "mpeg2InterLevels", [](const QuantKernels& k) { return k.mpeg2InterLevels; }, false);
    return true;
}();

}  // namespace
