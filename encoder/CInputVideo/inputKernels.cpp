/*
 * Builds the row kernel table from the scalar, SSE2 and AVX2 fill functions, and hands out the
 * table in use or one capped at a level.
 */
#include "CInputVideo/inputKernels.h"

#include "shared/kernelTables.h"

namespace quenmark {

namespace {

using Tables = KernelTables<InputKernels, fillInputKernelsScalar, sse2::fillInputKernelsSse2,
                            avx2::fillInputKernelsAvx2>;

}  // namespace

const InputKernels& inputKernels() {
    return Tables::inUse();
}

const InputKernels* inputKernelsFor(KernelIsa isa) {
    return Tables::upTo(isa);
}

}  // namespace quenmark
