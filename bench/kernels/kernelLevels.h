#pragma once
// Registers one benchmark per instruction-set level that this processor runs, named
// "<family>/<kernel>/<level>", so that scalar and SIMD figures sit side by side.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "shared/kernelIsa.h"

using namespace quenmark;

inline void registerPerLevel(const std::string& name,
                             const std::function<void(benchmark::State&, KernelIsa)>& body) {
    for (KernelIsa isa : {KernelIsa::scalar, KernelIsa::sse2, KernelIsa::avx2}) {
        if (!kernelIsaAvailable(isa)) continue;
        benchmark::RegisterBenchmark((name + "/" + kernelIsaName(isa)).c_str(),
                                     [body, isa](benchmark::State& s) { body(s, isa); });
    }
}
