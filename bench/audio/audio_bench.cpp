// The Layer II frame encoder and its analysis filter bank, per frame (items = frames).

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "audioEncoder/audioEncoder.h"

using namespace quenmark;

namespace {

// Interleaved stereo made from a fixed seed, so runs built with the same library encode the same
// samples. The noise keeps the two sine tones from being the whole signal.
std::vector<int16_t> testSignal(int frames) {
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 2000.0);
    std::vector<int16_t> pcm(2 * kSamplesPerFrame * frames);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        // The peak of 12000 leaves 20767 up to the int16_t limit, more than ten standard
        // deviations of the noise, so the cast goes without a clamp.
        pcm[2 * i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * t) + noise(rng));
        pcm[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 3000 * t) + noise(rng));
    }
    return pcm;
}

void BM_EncodeFrame(benchmark::State& state) {
    const int bitrateIndex = static_cast<int>(state.range(0));
    const int frames = 32;
    const auto pcm = testSignal(frames);
    AudioEncoder enc;
    clearAnalysisBuffers(enc);
    if (encode_init(enc, bitrateIndex, 0, 0, 1) != 0) {
        state.SkipWithError("the audio coder was not built");
        return;
    }
    std::vector<uint8_t> out(frameBufferSize(bitrateIndex, 1));
    int f = 0;
    for (auto _ : state) {
        const int n = encodeFrame(enc, pcm.data() + 2 * kSamplesPerFrame * f, kSamplesPerFrame, 2, out.data(),
                                  static_cast<int>(out.size()));
        benchmark::DoNotOptimize(n);
        // Cycles f through 0 to 31, so the input pointer stays inside the 32 frames of pcm however
        // many iterations run.
        f = (f + 1) % frames;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeFrame)->Arg(8)->Arg(10)->Arg(11)->Arg(14);  // 128, 192, 224, 384 kbit/s at 48 kHz

void BM_Afilter3(benchmark::State& state) {
    const auto pcm = testSignal(2);
    // Takes the left channel alone: the samples are interleaved, so index 2 * i skips the right
    // one.
    std::vector<double> buffer(kAnalysisBufferSize);
    for (int i = 0; i < kAnalysisBufferSize; ++i)
        buffer[i] = pcm[2 * i];
    static double subband[kSubbands][kSamplesPerSubband];
    for (auto _ : state) {
        afilter3(buffer.data(), subband);
        // Makes the compiler treat subband as read, so the filter's writes count as used.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());  // one channel of one frame
}
BENCHMARK(BM_Afilter3);

}  // namespace
