/*
 * Maps each instruction-set level to whether its kernels may run here, judged by the flags
 * simdFeatures() reports, and picks the highest such level for the dispatch tables.
 */
#include "shared/kernelIsa.h"

#include "cpu/CpuFeatures.h"

namespace quenmark {

bool kernelIsaAvailable(KernelIsa isa) {
    const platform::CpuFeatures f = platform::simdFeatures();
    switch (isa) {
        case KernelIsa::scalar:
            return true;
        case KernelIsa::sse2:
            return f.sse2;
        case KernelIsa::avx2:
            // AVX2 also needs the SSE2 flag, because a table built to this level keeps the SSE2
            // kernels wherever the AVX2 fill replaces nothing.
            return f.sse2 && f.avx2;
    }
    return false;
}

const char* kernelIsaName(KernelIsa isa) {
    switch (isa) {
        case KernelIsa::scalar:
            return "scalar";
        case KernelIsa::sse2:
            return "sse2";
        case KernelIsa::avx2:
            return "avx2";
    }
    return "?";
}

KernelIsa kernelIsaInUse() {
    if (kernelIsaAvailable(KernelIsa::avx2)) return KernelIsa::avx2;
    if (kernelIsaAvailable(KernelIsa::sse2)) return KernelIsa::sse2;
    return KernelIsa::scalar;
}

}  // namespace quenmark
