/*
 * Hands out the block kernel tables, both accessors drawing on one KernelTables type built from
 * the scalar, SSE2 and AVX2 fill functions.
 */
#include "block/blockKernels.h"

#include "block/blockKernelsFill.h"
#include "shared/kernelTables.h"

namespace quenmark {

namespace {

using Tables = KernelTables<BlockKernels, fillBlockKernelsScalar, sse2::fillBlockKernelsSse2,
                            avx2::fillBlockKernelsAvx2>;

}  // namespace

const BlockKernels& blockKernels() {
    return Tables::inUse();
}

const BlockKernels* blockKernelsFor(KernelIsa isa) {
    return Tables::upTo(isa);
}

}  // namespace quenmark
