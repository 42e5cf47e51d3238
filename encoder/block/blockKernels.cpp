#include "block/blockKernels.h"

#include "block/blockKernelsFill.h"

namespace {

BlockKernels buildTable(KernelIsa top) {
    BlockKernels table{};
    fillBlockKernelsScalar(table);
    if (top >= KernelIsa::sse2) fillBlockKernelsSse2(table);
    if (top >= KernelIsa::avx2) fillBlockKernelsAvx2(table);
    return table;
}

// One level alone, for comparing it with the reference.
BlockKernels buildSingle(KernelIsa isa) {
    BlockKernels table{};
    fillBlockKernelsScalar(table);
    if (isa == KernelIsa::sse2) fillBlockKernelsSse2(table);
    if (isa == KernelIsa::avx2) fillBlockKernelsAvx2(table);
    return table;
}

}  // namespace

const BlockKernels& blockKernels() {
    static const BlockKernels table = buildTable(kernelIsaInUse());
    return table;
}

const BlockKernels* blockKernelsFor(KernelIsa isa) {
    static const BlockKernels scalar = buildSingle(KernelIsa::scalar);
    static const BlockKernels sse2 = buildSingle(KernelIsa::sse2);
    static const BlockKernels avx2 = buildSingle(KernelIsa::avx2);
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
