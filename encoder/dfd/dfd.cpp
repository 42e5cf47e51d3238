// The SAD kernel table: scalar reference, then each ISA level the processor allows.

#include "dfd/dfd.h"

#include <initializer_list>

#include "cpu/CpuFeatures.h"

namespace dfd {

const DfdKernels* dfdKernelsFor(DfdIsa isa) {
    const platform::CpuFeatures cpu = platform::simdFeatures();
    switch (isa) {
        case DfdIsa::Scalar:
            return &dfdScalarKernels();
        case DfdIsa::Sse2:
            return cpu.sse2 ? &dfdSse2Kernels() : nullptr;
        case DfdIsa::Avx2:
            return cpu.avx2 ? &dfdAvx2Kernels() : nullptr;
    }
    return nullptr;
}

const char* dfdIsaName(DfdIsa isa) {
    switch (isa) {
        case DfdIsa::Scalar:
            return "scalar";
        case DfdIsa::Sse2:
            return "sse2";
        case DfdIsa::Avx2:
            return "avx2";
    }
    return "?";
}

const DfdKernels& dfdKernels() {
    static const DfdKernels table = [] {
        DfdKernels t = dfdScalarKernels();
        for (DfdIsa isa : {DfdIsa::Sse2, DfdIsa::Avx2})
            if (const DfdKernels* level = dfdKernelsFor(isa)) t = *level;
        return t;
    }();
    return table;
}

}  // namespace dfd
