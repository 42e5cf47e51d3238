#include "audioEncoder/analysisKernels.h"

#include "audioEncoder/analysisKernelsFill.h"
#include "block/kernelTables.h"

namespace quenmark {

namespace {

using Tables = KernelTables<AnalysisKernels, fillAnalysisKernelsScalar, fillAnalysisKernelsSse2,
                            fillAnalysisKernelsAvx2>;

}  // namespace

const AnalysisKernels& analysisKernels() {
    return Tables::inUse();
}

const AnalysisKernels* analysisKernelsFor(KernelIsa isa) {
    return Tables::upTo(isa);
}

}  // namespace quenmark
