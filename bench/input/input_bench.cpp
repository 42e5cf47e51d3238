// Frames per second of the input conversions at 720x480, for every SIMD level the processor has.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "CInputVideo/convertFrame.h"
#include "dataFormat/VideoFrameBuffer.h"

using namespace quenmark;

namespace {

constexpr uint32_t W = 720, H = 480;

// Pseudo-random bytes from a fixed seed: every SIMD level converts the same input, and its content
// has no pattern that would favour one of them.
std::vector<uint8_t> source(size_t n) {
    std::mt19937 rng(1);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Owns one picture buffer for the length of a benchmark and gives it back with free, not delete.
struct Frame {
    Frame() : block(videoFrameCreate(W, H, 16)) {}
    ~Frame() { std::free(block); }
    VideoFrameBuffer* block;
};

// Has to come before the kernels are fetched: the callers dereference inputKernelsFor(level),
// which is null for a level that is not available.
bool skipLevel(benchmark::State& state, KernelIsa level) {
    if (inputKernelsFor(level)) return false;
    state.SkipWithError("processor lacks this level");
    return true;
}

// The argument is the input size of a single iteration; it is multiplied by the iteration count
// here.
void finish(benchmark::State& state, size_t bytes) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// range(0): SIMD level; range(1): 0 YUY2, 1 UYVY; range(2): doubleLine.
void BM_packed(benchmark::State& state) {
    const auto level = static_cast<KernelIsa>(state.range(0));
    if (skipLevel(state, level)) return;
    const InputKernels k = *inputKernelsFor(level);
    const uint32_t doubleLine = static_cast<uint32_t>(state.range(2));
    // With doubleLine the source holds 240 lines instead of 480, so 345600 bytes rather than
    // 691200, and the byte rate counts only what is really read.
    const auto src = source(2 * W * (doubleLine ? H / 2 : H));
    Frame f;
    for (auto _ : state) {
        packed422ToPicture(src.data(), f.block->picture(), doubleLine, state.range(1) ? k.uyvy : k.yuy2);
        benchmark::ClobberMemory();
    }
    finish(state, src.size());
}
// Three levels, two byte orders and two line modes make 12 runs.
BENCHMARK(BM_packed)->ArgNames({"level", "uyvy", "doubleLine"})->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}});

// range(0): SIMD level; range(1): bytes per pixel.
void BM_rgb(benchmark::State& state) {
    const auto level = static_cast<KernelIsa>(state.range(0));
    if (skipLevel(state, level)) return;
    const InputKernels k = *inputKernelsFor(level);
    const uint32_t bpp = static_cast<uint32_t>(state.range(1));
    // Rows are packed without padding, which is why the stride passed below is bpp * W, 2160 bytes
    // at 3 bytes per pixel.
    const auto src = source(bpp * W * H);
    Frame f;
    for (auto _ : state) {
        rgbToPicture(src.data(), f.block->picture(), true, bpp * W, bpp == 3 ? k.rgb24 : k.rgb32);
        benchmark::ClobberMemory();
    }
    finish(state, src.size());
}
BENCHMARK(BM_rgb)->ArgNames({"level", "bpp"})->ArgsProduct({{0, 1, 2}, {3, 4}});

void BM_planar(benchmark::State& state) {
    // I420 has a full luma plane and two quarter-size chroma planes: 345600 + 2 * 86400 = 518400
    // bytes. No level is chosen here, as the call takes no kernel.
    const auto src = source(W * H * 3 / 2);
    Frame f;
    for (auto _ : state) {
        planarToPicture(src.data(), f.block->picture(), FOURCC_I420);
        benchmark::ClobberMemory();
    }
    finish(state, src.size());
}
BENCHMARK(BM_planar);

}  // namespace
