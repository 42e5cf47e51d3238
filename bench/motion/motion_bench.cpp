// Macroblocks per second of each search method over a 720x480 picture with motion, as the
// stage runs them (FullSearch8x8 over every macroblock of one picture per iteration).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "CMotionRealtime/CMotionRealtime.h"
#include "dataFormat/MotionVectorField.h"
#include "dataFormat/YuvPicture.h"

using namespace quenmark;

namespace {

constexpr int kWidth = 720, kHeight = 480;

// A smooth random texture; the current picture shows it moved by (5, -3) pixels with a
// little noise, so that every search has a clear but inexact match.
struct Scene {
    Scene() {
        std::mt19937 rng(7);
        const int w = kWidth + 64, h = kHeight + 64;
        std::vector<int> noise(size_t(w) * h);
        for (int& v : noise)
            v = int(rng() % 256);
        std::vector<uint8_t> texture(noise.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int j = -2; j <= 2; ++j)
                    for (int i = -2; i <= 2; ++i)
                        sum += noise[size_t(std::clamp(y + j, 0, h - 1)) * w + std::clamp(x + i, 0, w - 1)];
                texture[size_t(y) * w + x] = uint8_t(sum / 25);
            }
        reference = yuvCreate(kWidth, kHeight, kWidth / 2, kHeight / 2, 8, 0);
        current = yuvCreate(kWidth, kHeight, kWidth / 2, kHeight / 2, 8, 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                reference->luma()[y * kWidth + x] = texture[size_t(y + 32) * w + x + 32];
                const int moved = texture[size_t(y + 32 - 3) * w + x + 32 + 5] + int(rng() % 5) - 2;
                current->luma()[y * kWidth + x] = uint8_t(std::clamp(moved, 0, 255));
            }
        output = vectorCreate(kWidth / 16, kHeight / 16, 1);
        output4x4 = vectorCreate(kWidth / 8, kHeight / 8, 1);
    }
    ~Scene() {
        std::free(reference);
        std::free(current);
        std::free(output);
        std::free(output4x4);
    }
    YuvPicture* reference;
    YuvPicture* current;
    MotionVectorField* output;
    MotionVectorField* output4x4;
};

Scene& scene() {
    static Scene s;
    return s;
}

constexpr int kMacroblocks = (kWidth / 16) * (kHeight / 16);

void setRate(benchmark::State& state, int macroblocks) {
    state.counters["MB/s"] =
        benchmark::Counter(double(macroblocks) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// method, parameter, P picture (with the P predictors of a previous identical picture)
void search(benchmark::State& state) {
    Scene& s = scene();
    CMotionRealtime8x8 stage;
    if (!stage.SetConfiguration(kWidth, kHeight, 2, uint32_t(state.range(0)), uint32_t(state.range(1)))) {
        state.SkipWithError("the stage was not configured");
        return;
    }
    const bool pPicture = state.range(2) != 0;
    MotionVectorField* predictor = vectorCreate(kWidth / 16, kHeight / 16, 1);
    // The last P picture moved the same way.
    stage.FullSearch8x8(s.current, s.reference, stage.PPredictorField(), predictor, pPicture);
    for (auto _ : state) {
        stage.FullSearch8x8(s.current, s.reference, predictor, s.output, pPicture);
        benchmark::ClobberMemory();
    }
    std::free(predictor);
    setRate(state, kMacroblocks);
}

void joint(benchmark::State& state) {
    Scene& s = scene();
    CMotionRealtime8x8 stage;
    if (!stage.SetConfiguration(kWidth, kHeight, 2, 0, 0)) {
        state.SkipWithError("the stage was not configured");
        return;
    }
    MotionVectorField* d = vectorCreate(kWidth / 16, kHeight / 16, 1);
    for (auto _ : state) {
        stage.JointSearch8x8(s.current, s.reference, s.current, s.output, d);
        benchmark::ClobberMemory();
    }
    std::free(d);
    setRate(state, kMacroblocks);
}

// The reduced coding's 8x8 areas (a 720x480 picture holds four times as many).
void areas4x4(benchmark::State& state) {
    Scene& s = scene();
    CMotionRealtime4x4 stage;
    if (!stage.SetConfiguration(kWidth, kHeight, 2, 0, 0)) {
        state.SkipWithError("the stage was not configured");
        return;
    }
    for (auto _ : state) {
        stage.FullSearch4x4(s.current, s.reference, s.output4x4);
        benchmark::ClobberMemory();
    }
    setRate(state, (kWidth / 8) * (kHeight / 8));
}

BENCHMARK(search)
    ->ArgNames({"method", "parameter", "P"})
    ->Args({0, 0, 1})
    ->Args({1, 4, 1})
    ->Args({1, 8, 1})
    ->Args({1, 16, 1})
    ->Args({2, 4, 1})
    ->Args({2, 4, 0})
    ->Args({3, 0, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(joint)->Unit(benchmark::kMillisecond);
BENCHMARK(areas4x4)->Unit(benchmark::kMillisecond);

}  // namespace
