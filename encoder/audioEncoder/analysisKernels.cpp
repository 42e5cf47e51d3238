/*
 * Ties the windowing kernel table to its scalar, SSE2 and AVX2 fillers, and hands out either the
 * table in use or that of one level.
 */
#include "audioEncoder/analysisKernels.h"

#include "audioEncoder/analysisKernelsFill.h"
#include "shared/kernelTables.h"

namespace quenmark {

namespace {

using Tables = KernelTables<AnalysisKernels, fillAnalysisKernelsScalar, sse2::fillAnalysisKernelsSse2,
                            avx2::fillAnalysisKernelsAvx2>;

}  // namespace

const AnalysisKernels& analysisKernels() {
    return Tables::inUse();
}

const AnalysisKernels* analysisKernelsFor(KernelIsa isa) {
    return Tables::upTo(isa);
}

}  // namespace quenmark
