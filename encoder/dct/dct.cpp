/*
 * Runs the transforms over whole coefficient pictures through a table of function pointers set by
 * the instruction-set fillers. Each entry point turns a macroblock count into a block count and
 * hands the array to one kernel.
 */
#include "dct/dct.h"

#include "dct/dctFill.h"
#include "shared/kernelTables.h"

namespace quenmark {

namespace {

using Tables =
    KernelTables<DctKernels, fillDctKernelsScalar, sse2::fillDctKernelsSse2, avx2::fillDctKernelsAvx2>;

}  // namespace

const DctKernels& dctKernels() {
    return Tables::inUse();
}

const DctKernels* dctKernelsFor(KernelIsa isa) {
    return Tables::upTo(isa);
}

void startForwardDCT(int16_t* coefficients, int macroblocks, int fdctMode) {
    // Also guards the cast below: a negative count would become a huge size_t.
    if (macroblocks <= 0) return;
    dctKernels().fwddct_8x8[fdctMode == 1 ? 1 : 0](coefficients, 6 * static_cast<size_t>(macroblocks));
}

void startInverseDCT(int16_t* coefficients, int macroblocks, int fdctMode) {
    if (macroblocks <= 0) return;
    dctKernels().revdct_8x8[fdctMode == 1 ? 1 : 0](coefficients, 6 * static_cast<size_t>(macroblocks));
}

void startForwardDCT4x4_sse(int16_t* coefficients, int macroblocks) {
    if (macroblocks <= 0) return;
    // Blocks hold 16 values here, so a macroblock takes 96 values against 384 for the 8x8 kernels.
    dctKernels().fwddct_4x4(coefficients, 6 * static_cast<size_t>(macroblocks));
}

void startInverseDCT4x4_sse(int16_t* coefficients, int macroblocks) {
    if (macroblocks <= 0) return;
    dctKernels().revdct_4x4(coefficients, 6 * static_cast<size_t>(macroblocks));
}

}  // namespace quenmark
