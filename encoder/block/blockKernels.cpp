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

}  // namespace

const BlockKernels& blockKernels() {
    static const BlockKernels table = buildTable(kernelIsaInUse());
    return table;
}

const BlockKernels* blockKernelsFor(KernelIsa isa) {
    static const BlockKernels scalar = buildTable(KernelIsa::scalar);
    static const BlockKernels sse2 = buildTable(KernelIsa::sse2);
    static const BlockKernels avx2 = buildTable(KernelIsa::avx2);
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
