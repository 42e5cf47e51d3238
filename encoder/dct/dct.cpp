#include "dct/dct.h"

#include "dct/dctFill.h"

namespace {

DctKernels buildSingle(KernelIsa isa) {
    DctKernels table{};
    fillDctKernelsScalar(table);
    if (isa >= KernelIsa::sse2) fillDctKernelsSse2(table);
    if (isa >= KernelIsa::avx2) fillDctKernelsAvx2(table);
    return table;
}

}  // namespace

const DctKernels& dctKernels() {
    static const DctKernels table = buildSingle(kernelIsaInUse());
    return table;
}

const DctKernels* dctKernelsFor(KernelIsa isa) {
    static const DctKernels scalar = buildSingle(KernelIsa::scalar);
    static const DctKernels sse2 = buildSingle(KernelIsa::sse2);
    static const DctKernels avx2 = buildSingle(KernelIsa::avx2);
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

void startForwardDCT(int16_t* coefficients, int macroblocks, int fdctMode) {
    if (macroblocks <= 0) return;
    dctKernels().fwddct_8x8[fdctMode == 1 ? 1 : 0](coefficients, 6 * static_cast<size_t>(macroblocks));
}

void startInverseDCT(int16_t* coefficients, int macroblocks, int fdctMode) {
    if (macroblocks <= 0) return;
    dctKernels().revdct_8x8[fdctMode == 1 ? 1 : 0](coefficients, 6 * static_cast<size_t>(macroblocks));
}

void startForwardDCT4x4_sse(int16_t* coefficients, int macroblocks) {
    if (macroblocks <= 0) return;
    dctKernels().fwddct_4x4(coefficients, 6 * static_cast<size_t>(macroblocks));
}

void startInverseDCT4x4_sse(int16_t* coefficients, int macroblocks) {
    if (macroblocks <= 0) return;
    dctKernels().revdct_4x4(coefficients, 6 * static_cast<size_t>(macroblocks));
}
