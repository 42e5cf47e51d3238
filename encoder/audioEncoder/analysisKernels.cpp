#include "audioEncoder/analysisKernels.h"

#include "audioEncoder/analysisKernelsFill.h"

namespace {

AnalysisKernels buildTable(KernelIsa top) {
    AnalysisKernels t{};
    fillAnalysisKernelsScalar(t);
    if (top >= KernelIsa::sse2) fillAnalysisKernelsSse2(t);
    if (top >= KernelIsa::avx2) fillAnalysisKernelsAvx2(t);
    return t;
}

}  // namespace

const AnalysisKernels& analysisKernels() {
    static const AnalysisKernels table = buildTable(kernelIsaInUse());
    return table;
}

const AnalysisKernels* analysisKernelsFor(KernelIsa isa) {
    static const AnalysisKernels scalar = buildTable(KernelIsa::scalar);
    static const AnalysisKernels sse2 = buildTable(KernelIsa::sse2);
    static const AnalysisKernels avx2 = buildTable(KernelIsa::avx2);
    if (!kernelIsaAvailable(isa)) return nullptr;
    switch (isa) {
        case KernelIsa::scalar:
            return &scalar;
        case KernelIsa::sse2:
            return &sse2;
        case KernelIsa::avx2:
            return &avx2;
    }
    return nullptr;
}
