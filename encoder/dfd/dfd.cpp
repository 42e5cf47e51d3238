// The SAD kernel table: scalar reference, then each ISA level the processor allows.

#include "dfd/dfd.h"

#include <initializer_list>

namespace quenmark {

namespace dfd {

const DfdKernels* dfdKernelsFor(KernelIsa isa) {
    if (!kernelIsaAvailable(isa)) return nullptr;
    switch (isa) {
        case KernelIsa::scalar:
            return &dfdScalarKernels();
        case KernelIsa::sse2:
            return &sse2::dfd::dfdSse2Kernels();
        case KernelIsa::avx2:
            return &avx2::dfd::dfdAvx2Kernels();
    }
    return nullptr;
}

const DfdKernels& dfdKernels() {
    static const DfdKernels table = [] {
        DfdKernels t = dfdScalarKernels();
        for (KernelIsa isa : {KernelIsa::sse2, KernelIsa::avx2})
            if (const DfdKernels* level = dfdKernelsFor(isa)) t = *level;
        return t;
    }();
    return table;
}

}  // namespace dfd

}  // namespace quenmark
