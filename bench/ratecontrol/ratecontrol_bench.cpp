// Per-picture cost of the mode decision and of the rate control at 720 x 480 (1350 macroblocks).
// The whole coder has 33 ms per picture at 29.97 Hz.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "bitAlloc/rateControl.h"
#include "videoEncoder/macroblockDecision.h"

using namespace quenmark;

namespace {

// The macroblock figures follow from the picture size and must change with it: 720 / 16 = 45, 480
// / 16 = 30, 45 * 30 = 1350.
constexpr int kWidth = 720, kHeight = 480, kMbWidth = 45, kMbHeight = 30, kMacroblocks = 1350;

// The same seed gives the same picture. The caller owns the result and releases it with std::free.
YuvPicture* randomPicture(uint32_t seed) {
    YuvPicture* p = yuvCreate(kWidth, kHeight, kWidth / 2, kHeight / 2, 8, 0);
    std::mt19937 g(seed);
    for (uint32_t i = 0; i < p->lumaSize; ++i)
        p->luma()[i] = static_cast<uint8_t>(g());
    for (uint32_t i = 0; i < p->chromaSize; ++i) {
        p->u()[i] = static_cast<uint8_t>(g());
        p->v()[i] = static_cast<uint8_t>(g());
    }
    return p;
}

// Components are even numbers from -16 to 16: a remainder of 3 gives 2 * (3 - 8) = -10. The
// remainder is made an int before the subtraction, because in unsigned arithmetic 3 - 8 would
// wrap. The caller frees the field.
MotionVectorField* randomField(uint32_t seed) {
    MotionVectorField* f = vectorCreate(kMbWidth, kMbHeight, 1);
    std::mt19937 g(seed);
    for (uint32_t i = 0; i < f->macroblocks; ++i) {
        f->entries()[i] = MotionVector{static_cast<int16_t>(2 * (int(g() % 17) - 8)),
                                       static_cast<int16_t>(2 * (int(g() % 17) - 8)), 0};
    }
    return f;
}

// Holds all the buffers a decision call works on. Different seeds keep the pictures and fields
// from matching one another. The raw pointers are owned here and freed in the destructor, so a
// fixture must not be copied.
struct DecisionFixture {
    YuvPicture *source = randomPicture(1), *forward = randomPicture(2), *backward = randomPicture(3),
               *rec = randomPicture(4);
    MotionVectorField *a = randomField(5), *b = randomField(6), *c = randomField(7), *d = randomField(8);
    std::vector<int16_t> coef = std::vector<int16_t>(size_t(kMacroblocks) * kCoefficientsPerMacroblock);
    std::vector<uint8_t> kinds = std::vector<uint8_t>(kMacroblocks),
                         classes = std::vector<uint8_t>(kMacroblocks);
    std::vector<VectorRecord> fw = std::vector<VectorRecord>(kMacroblocks),
                              bw = std::vector<VectorRecord>(kMacroblocks);
    std::vector<Mpeg2MotionInfo> info = std::vector<Mpeg2MotionInfo>(kMacroblocks);
    ~DecisionFixture() {
        // The casts give the braced list a single element type, as it mixes pictures and vector
        // fields.
        for (void* p : {static_cast<void*>(source), static_cast<void*>(forward), static_cast<void*>(backward),
                        static_cast<void*>(rec), static_cast<void*>(a), static_cast<void*>(b),
                        static_cast<void*>(c), static_cast<void*>(d)})
            std::free(p);
    }
    // The result holds plain pointers into this fixture: it is valid only while the fixture lives
    // and its vectors keep their size.
    MacroblockPictures pictures() {
        return MacroblockPictures{source,       forward,        backward,  rec,       coef.data(),
                                  kinds.data(), classes.data(), fw.data(), bw.data(), info.data()};
    }
};

void BM_mcUnidirMpeg2pro(benchmark::State& state) {
    DecisionFixture f;
    for (auto _ : state) {
        // Refilled before the call so that the rounds start from equal classes, whatever the last
        // one left there. The 1350-byte fill is part of the measured time.
        std::fill(f.classes.begin(), f.classes.end(), 49);
        benchmark::DoNotOptimize(mcUnidirMpeg2pro(f.pictures(), f.a, MB_KIND_FORWARD));
    }
    // Items are macroblocks, so the rate printed is macroblocks per second.
    state.SetItemsProcessed(state.iterations() * kMacroblocks);
}
BENCHMARK(BM_mcUnidirMpeg2pro)->Unit(benchmark::kMillisecond);

void BM_mcBidirMpeg2pro(benchmark::State& state) {
    DecisionFixture f;
    for (auto _ : state) {
        std::fill(f.classes.begin(), f.classes.end(), 49);
        // Takes all four vector fields, where the one-directional benchmark passes a alone.
        benchmark::DoNotOptimize(mcBidirMpeg2pro(f.pictures(), f.a, f.b, f.c, f.d));
    }
    state.SetItemsProcessed(state.iterations() * kMacroblocks);
}
BENCHMARK(BM_mcBidirMpeg2pro)->Unit(benchmark::kMillisecond);

// Prediction over a window of three, target, allocation and one quantiser per macroblock.
void BM_rateControlPicture(benchmark::State& state) {
    RateControlConfig cfg;
    cfg.bitRate = 4000000;
    cfg.vbvBufferSize = 1835008;
    // Do not read an order into the names: the low mark lies one below the buffer size and the
    // high mark far beneath it, with the start value between them.
    cfg.vbvLowWaterMark = 1835007;
    cfg.vbvHighWaterMark = 98304;
    cfg.vbvStartValue = 999423;
    cfg.macroblocks = kMacroblocks;
    RateControl rc;
    // Done once, outside the loop, so the state in rc carries over from one round to the next.
    initRateControl(rc, cfg);
    std::mt19937 g(9);
    std::vector<uint8_t> planes[3];
    for (auto& p : planes) {
        // A plane has 4 * 1350 = 5400 bytes with values from 0 to 49; the macroblock loop below
        // reads the first 1350 of planes[0].
        p.resize(4 * kMacroblocks);
        for (auto& v : p)
            v = static_cast<uint8_t>(g() % 50);
    }
    std::vector<uint8_t> kinds(kMacroblocks);
    for (auto& k : kinds)
        k = (g() & 1) ? MB_KIND_BIDIRECTIONAL : MB_KIND_FORWARD;
    std::vector<uint32_t> bits(kMacroblocks);
    // The entries point into planes, so those vectors must not be resized from here on.
    const VbvWindowPicture window[3] = {{planes[0].data(), kMacroblocks, kMacroblocks, 0x04, 1, 2},
                                        {planes[1].data(), kMacroblocks, kMacroblocks, 0x04, 2, 1},
                                        {planes[2].data(), kMacroblocks, kMacroblocks, 0x02, 3, 0}};
    VbvPredictionEntry entries[3];
    for (auto _ : state) {
        // The steps feed one another and must keep this order: the prediction fills entries, the
        // target is computed from them, and the allocation shares the target out into bits, which
        // the macroblock loop reads.
        vbvPrediction(rc, window, entries, kinds.data());
        const int32_t target = pictureBitTargetAlloc(rc, entries);
        bitAllocation(rc, kinds.data(), planes[0].data(), kMacroblocks, kMacroblocks, target, bits.data());
        // Comes before the first quantiser request, so that the loop below runs as one new
        // picture.
        beginPictureRateControl(rc, VBV_PICTURE_B, 200);
        int sum = 0;
        for (int mb = 0; mb < kMacroblocks; ++mb) {
            // Summing the quantisers gives their results a use, so the calls cannot be dropped as
            // dead code.
            sum += getQuantiserScale(rc, BIT_TABLE_B, planes[0][mb], bits[mb]);
            // No coder runs here, so the macroblock is reported as having spent exactly the bits
            // allotted to it.
            addMacroblockBits(rc, bits[mb], bits[mb]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMacroblocks);
}
BENCHMARK(BM_rateControlPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
