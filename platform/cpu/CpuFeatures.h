#pragma once
// Processor features for the kernels' dispatch and the library's start-up check.
// Setting QUENMARK_NOSIMD=1 in the environment makes simd() report no SIMD at all,
// so every kernel table keeps its scalar reference entries.

namespace platform {

struct CpuFeatures {
    bool mmx = false;
    bool sse = false;
    bool sse2 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool avx2 = false;
};

// What the processor has (CPUID, any vendor), ignoring the environment.
const CpuFeatures& cpuFeatures();

// What the kernels may use: cpuFeatures() unless SIMD is forced off.
CpuFeatures simdFeatures();

bool simdForcedOff();

}  // namespace platform
