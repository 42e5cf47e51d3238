// The encoder driver. For now it checks that this machine can run the encoder.
#include <cstdio>
#include <cstring>

#include "cpu/CpuFeatures.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: quenmark-encode --self-check");
        return 0;
    }
    const auto& f = platform::cpuFeatures();
    std::printf("MMX %s, SSE %s, SSE2 %s, AVX2 %s%s\n", f.mmx ? "yes" : "no", f.sse ? "yes" : "no",
                f.sse2 ? "yes" : "no", f.avx2 ? "yes" : "no",
                platform::simdForcedOff() ? " (SIMD forced off)" : "");
    bool ok = f.mmx && f.sse;
    std::puts(ok ? "self-check: ok" : "self-check: this processor lacks MMX or SSE");
    return ok ? 0 : 1;
}
