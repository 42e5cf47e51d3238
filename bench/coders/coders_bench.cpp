// Pictures per second of the two video coders for a 720x480 stream: the 8x8 coder on a 720x480
// input with each DCT pair (fdctMode 0 and 1) and the reduced 4x4 coder on a 360x240 input. One picture per
// iteration in the order I P P P P ... (an I picture every 15), zero vectors, rate control at 4 Mbit/s; the
// motion search, which the two stages do differently, is not part of it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "CRealtimeMpeg/EncoderConfiguration.h"
#include "api/libraryOptions.h"
#include "dataFormat/MotionVectorField.h"
#include "dataFormat/PictureFlags.h"
#include "dataFormat/YuvPicture.h"
#include "videoEncoder/videoEncoder.h"
#include "videoEncoder4x4/videoEncoder4x4.h"

using namespace quenmark;

namespace {

constexpr uint32_t kRate = 4000000;
constexpr int kPictures = 30;

// A smooth texture drifting by two pixels a picture, so that P pictures have something to code.
struct Sequence {
    Sequence(uint32_t w, uint32_t h, uint32_t area) {
        std::mt19937 rng(5);
        const uint32_t tw = w + 2 * kPictures + 8;
        std::vector<uint8_t> texture(size_t(tw) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < tw; ++x)
                texture[size_t(y) * tw + x] = uint8_t((x * 7 + y * 3) % 200 + rng() % 24);
        for (int k = 0; k < kPictures; ++k) {
            YuvPicture* p = yuvCreate(w, h, w / 2, h / 2, 8, 0);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    p->luma()[y * w + x] = texture[size_t(y) * tw + x + 2 * k];
            for (uint32_t i = 0; i < p->chromaSize; ++i) {
                p->u()[i] = uint8_t(100 + (i + k) % 40);
                p->v()[i] = uint8_t(150 - (i + k) % 30);
            }
            pictures.push_back(p);
        }
        zero = vectorCreate(w / area, h / area, 1);
        for (uint32_t i = 0; i < zero->macroblocks; ++i)
            zero->entries()[i] = MotionVector{0, 0, 0};
    }
    ~Sequence() {
        for (YuvPicture* p : pictures)
            std::free(p);
        std::free(zero);
    }
    // Sets the flags of picture n of the run and returns it.
    YuvPicture* at(int64_t n) {
        YuvPicture* p = pictures[size_t(n % kPictures)];
        const bool intra = n % 15 == 0;
        p->flags = intra ? PICTURE_I | PICTURE_GOP_HEADER | PICTURE_CLOSED_GOP |
                               (n == 0 ? PICTURE_SEQUENCE_HEADER : 0u)
                         : PICTURE_P;
        p->forwardDistance = intra ? 0 : 1;
        p->temporalReference = uint32_t(n % 15);
        return p;
    }
    std::vector<YuvPicture*> pictures;
    MotionVectorField* zero;
};

VideoEncoderSettings config() {
    VideoEncoderSettings c;
    c.bitRate = kRate;
    const VbvBand band = vbvBandFor(kRate);
    c.vbvBufferSize = band.bufferSize;
    c.vbvLowWaterMark = band.lowWaterMark;
    c.vbvHighWaterMark = band.highWaterMark;
    c.vbvStartValue = band.startValue;
    return c;
}

template <bool Reduced, uint32_t Fdct = 0>
void BM_Coder(benchmark::State& state) {
    fdctMode = Fdct;
    const uint32_t w = Reduced ? 360 : 720, h = Reduced ? 240 : 480;
    Sequence sequence(w, h, Reduced ? 8 : 16);  // one macroblock per area of the input
    const int r = Reduced ? init_MPEG_encoder4x4(w, h, config()) : init_MPEG_encoder(w, h, config());
    if (r != 0) {
        state.SkipWithError("the coder was not built");
        return;
    }
    std::vector<uint8_t> output(4 << 20);
    int64_t n = 0;
    for (auto _ : state) {
        BitWriterState& writer = videoBitWriter();
        writer.init(output.data(), output.size());
        YuvPicture* p = sequence.at(n);
        const MotionVectorField* forward = n % 15 == 0 ? nullptr : sequence.zero;
        const int result = Reduced ? encode_MPEG_frame4x4(p, forward, nullptr, nullptr, 0)
                                   : encode_MPEG_frame(p, forward, nullptr, nullptr, nullptr, nullptr, 0, 0);
        benchmark::DoNotOptimize(writer.flush());
        if (result != 0) {
            state.SkipWithError("a picture failed");
            break;
        }
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pictures/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (Reduced)
        exit_MPEG_encoder4x4();
    else
        exit_MPEG_encoder();
    fdctMode = 0;
}

BENCHMARK(BM_Coder<false>)->Name("coder8x8_720x480_stream")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Coder<false, 1>)->Name("coder8x8_720x480_stream_fdct1")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Coder<true>)->Name("coder4x4_360x240_input_720x480_stream")->Unit(benchmark::kMicrosecond);

}  // namespace
