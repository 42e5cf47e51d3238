// Every level of the analysis windowing against the scalar reference, bit for bit, on random
// samples and windows, extremes (0, -0, the largest and smallest doubles, values that cancel)
// and with guard bytes around the output.

#include <cmath>
#include <cstring>
#include <limits>

#include "audioEncoder/analysisKernels.h"
#include "audioEncoder/audioTables.h"
#include "support/checkasm.h"

using namespace quenmark;

namespace {

using checkasm::Guarded;
using checkasm::Rng;

double valueFor(Rng& r, int kind) {
    switch (kind) {
        case 0:
            return (static_cast<double>(r.range(0, 1 << 30)) - (1 << 29)) / 1024.0;  // sample-like
        case 1: {
            const double big[] = {0.0,
                                  -0.0,
                                  32767.0,
                                  -32768.0,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::denorm_min(),
                                  1e300,
                                  -1e-300};
            return big[r.range(0, 7)];
        }
        default:  // large values of both signs, so that sums cancel and round
            return (r.range(0, 1) ? 1.0 : -1.0) *
                   std::ldexp(1.0 + r.range(0, 1 << 20) / 1048576.0, r.range(-60, 60));
    }
}

TEST(AnalysisKernelsCheckasm, WindowSums) {
    const AnalysisKernels& ref = *analysisKernelsFor(KernelIsa::scalar);
    auto tested = ref.windowSums;
    for (KernelIsa isa : checkasm::simdLevels()) {
        const AnalysisKernels* simd = analysisKernelsFor(isa);
        if (!simd || simd->windowSums == tested) continue;
        tested = simd->windowSums;
        SCOPED_TRACE(kernelIsaName(isa));
        Rng r(checkasm::seed() + 40);
        std::vector<double> samples(512 + 8), window(512);
        Guarded ya(64 * sizeof(double)), yb(64 * sizeof(double));
        for (int it = 0; it < checkasm::iterations(10000); ++it) {
            const int kind = it % 3;
            for (double& v : samples)
                v = valueFor(r, kind);
            for (int j = 0; j < 512; ++j)
                window[j] = it % 4 == 0 ? kAnalysisWindow[j] : valueFor(r, kind == 1 ? 2 : kind);
            // newest is the last sample; the sums read 511 samples before it.
            const double* newest = samples.data() + 515;
            ya.reset();
            yb.reset();
            ref.windowSums(newest, window.data(), ya.as<double>());
            simd->windowSums(newest, window.data(), yb.as<double>());
            ASSERT_EQ(checkasm::firstDifference(ya.all(), yb.all()), -1) << "case " << it;
        }
    }
}

// The reference is the plain sum the analysis filter defines.
TEST(AnalysisKernelsCheckasm, ReferenceIsThePlainSum) {
    std::vector<double> samples(512);
    for (int i = 0; i < 512; ++i)
        samples[i] = std::sin(i * 0.37) * 1000.0;
    double y[64];
    analysisKernelsFor(KernelIsa::scalar)->windowSums(samples.data() + 511, kAnalysisWindow, y);
    for (int k = 0; k < 64; ++k) {
        double sum = 0.0;
        for (int j = k; j < 512; j += 64)
            sum += kAnalysisWindow[j] * samples[511 - j];
        EXPECT_EQ(y[k], sum) << k;
    }
}

}  // namespace
