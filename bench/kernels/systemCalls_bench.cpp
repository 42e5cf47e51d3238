/*
 * Times memcpy_sse against the C library's memcpy on the same two sizes, 518400 bytes (720 * 480 *
 * 3 / 2) and 64 MiB, so that the two throughput figures compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "systemCalls/systemCalls.h"

using namespace quenmark;

static void BM_memcpy_sse(benchmark::State& state) {
    // Both vectors are written as they are built, which keeps first-touch page faults out of the
    // timing.
    std::vector<uint8_t> src(state.range(0), 1), dst(state.range(0));
    for (auto _ : state) {
        memcpy_sse(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_memcpy_sse)->Arg(720 * 480 * 3 / 2)->Arg(64 << 20);

static void BM_memcpy(benchmark::State& state) {
    std::vector<uint8_t> src(state.range(0), 1), dst(state.range(0));
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_memcpy)->Arg(720 * 480 * 3 / 2)->Arg(64 << 20);
