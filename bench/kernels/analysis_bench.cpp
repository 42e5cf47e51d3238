// The audio analysis windowing per 32-sample block (64 sums of 8 products) at every level.

#include <cmath>
#include <vector>

#include "audioEncoder/analysisKernels.h"
#include "audioEncoder/audioTables.h"
#include "bench/kernels/kernelLevels.h"

using namespace quenmark;

namespace {

// The initialiser runs the registration before main does; the constant itself carries no
// information.
const bool registered = [] {
    registerPerLevel("audio/windowSums", [](benchmark::State& s, KernelIsa isa) {
        const AnalysisKernels* k = analysisKernelsFor(isa);
        // Tested before the timing loop, so a level without kernels is reported as an error
        // instead of being called through null.
        if (!k) {
            s.SkipWithError("no kernels at this level");
            return;
        }
        std::vector<double> samples(1024);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::sin(static_cast<double>(i) * 0.01) * 20000.0;
        double y[64];
        for (auto _ : s) {
            // Starts well inside the array, with 600 samples before this point and 424 from it to
            // the end.
            k->windowSums(samples.data() + 600, kAnalysisWindow, y);
            benchmark::DoNotOptimize(y);
        }
    });
    return true;
}();

}  // namespace
