// Cost of the caption overlay with the installed font: one frame drawn (720x480), one title laid out.
#include <benchmark/benchmark.h>

#include <vector>

#include "CTelopInPlaceFilter.h"

namespace {

using namespace scrivlet;

// 番組表テスト漢字ＡＢ① (CP932), then a second line.
const char kTitle[] =
    "\x94\xd4\x91\x67\x95\x5c\x83\x65\x83\x58\x83\x67\x8a\xbf\x8e\x9a\x82\x60\x82\x61\x87\x40\r"
    "\x82\xa0\x82\xa2\x82\xa4 ABC 123";
const char kOtherTitle[] = "\x82\xa0\x82\xa2\x82\xa4 ABC 123\r\x94\xd4\x91\x67\x95\x5c";

void drawFrame(benchmark::State& state, PixelFormat format, bool title) {
    CTelopInPlaceFilter filter;
    filter.CheckInputType({format, 720, 480});
    if (filter.StartStreaming() != S_OK) {
        state.SkipWithError(filter.StartError().c_str());
        return;
    }
    filter.SetTelopChannel(12);
    if (title) {
        filter.SetTitle(kTitle);
        filter.SetTitleBGColor(0);
    }
    const uint32_t stride = 720 * bytesPerPixel(format);
    std::vector<uint8_t> frame(static_cast<size_t>(stride) * 480, 0x80);
    for (auto _ : state) {
        filter.Transform({format, 720, 480, stride, frame.data()});
        benchmark::ClobberMemory();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void LabelYuy2(benchmark::State& s) {
    drawFrame(s, PixelFormat::Yuy2, false);
}
void LabelAndTitleYuy2(benchmark::State& s) {
    drawFrame(s, PixelFormat::Yuy2, true);
}
void LabelAndTitleBgr(benchmark::State& s) {
    drawFrame(s, PixelFormat::Bgr24, true);
}

// A title change: the layout of every character (glyphs cached after the first round).
void TitleChange(benchmark::State& state) {
    CTelopInPlaceFilter filter;
    filter.CheckInputType({PixelFormat::Yuy2, 720, 480});
    bool other = false;
    for (auto _ : state) {
        filter.SetTitle(other ? kOtherTitle : kTitle);
        other = !other;
    }
}

}  // namespace

BENCHMARK(LabelYuy2);
BENCHMARK(LabelAndTitleYuy2);
BENCHMARK(LabelAndTitleBgr);
BENCHMARK(TitleChange);
