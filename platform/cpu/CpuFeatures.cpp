/*
 * CPUID is read once, on the first cpuFeatures() call, and that result is shared; simdFeatures()
 * consults the environment on each call and returns either a copy of it or an all-false set.
 */
#include "cpu/CpuFeatures.h"

#include <cpuid.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

bool osSavesYmm() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    // xgetbv faults unless the system has enabled it, so this test must come first.
    if (!(ecx & bit_OSXSAVE)) return false;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    // Bits 1 and 2 are the SSE and AVX register state; YMM needs both, since its low half is the
    // XMM register.
    return (lo & 0x6) == 0x6;
}

CpuFeatures detect() {
    CpuFeatures f;
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        f.mmx = edx & bit_MMX;
        f.sse = edx & bit_SSE;
        f.sse2 = edx & bit_SSE2;
        f.ssse3 = ecx & bit_SSSE3;
        f.sse41 = ecx & bit_SSE4_1;
    }
    if (__get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        f.avx2 = (ebx & bit_AVX2) && osSavesYmm();
    }
    return f;
}

}  // namespace

const CpuFeatures& cpuFeatures() {
    static const CpuFeatures features = detect();
    return features;
}

bool simdForcedOff() {
    const char* v = std::getenv("QUENMARK_NOSIMD");
    // Unset, empty and "0" all leave SIMD on.
    return v && *v && std::strcmp(v, "0") != 0;
}

CpuFeatures simdFeatures() {
    return simdForcedOff() ? CpuFeatures{} : cpuFeatures();
}

}  // namespace platform
