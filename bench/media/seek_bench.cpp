// Seek to first picture: the time from a seek of a playing graph (file source, splitter, decoders,
// headless renderers) to the first picture shown from the new position, on a finished file.
// Run: build/release/bench/media/bench_media_seek

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "ClassTable.h"
#include "Graph.h"
#include "IFileSourceFilter.h"
#include "MediaSystem.h"
#include "PatternFrames.h"

namespace {

using namespace media;

// The shell runs the encoder only when test -f finds no file, so later runs reuse the recording. A
// failed command is just printed and the path is returned all the same; the caller learns of it
// when Build fails.
std::string recording() {
    const std::string file = std::string(TVS_BENCH_DIR) + "/seek-10s.mpg";
    const std::string command = std::string("test -f '") + file + "' || " + QUENMARK_ENCODE + " -o '" + file +
                                "' --seconds 10 --log /dev/null";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot make %s\n", file.c_str());
    return file;
}

// Members are destroyed in reverse order, so the filter references are dropped before the graph
// goes.
struct Player {
    std::unique_ptr<Graph> graph;
    std::shared_ptr<Filter> filters[7];
    bool Build(const std::string& file) {
        if (FAILED(Graph::Create(&graph))) return false;
        // The order here fixes the indices used below: 0 source, 1 splitter, 2 and 3 the video
        // branch, 4 to 6 the audio branch. SeekToFirstPicture takes the video renderer as
        // filters[3], so a reordering must change that too.
        const GUID classes[7] = {CLSID_AsyncReader,          CLSID_MPEG2Splitter,     CLSID_Mpeg2VideoDecoder,
                                 CLSID_VideoRendererDefault, CLSID_AudioStreamFilter, CLSID_CMpegAudioCodec,
                                 CLSID_AudioRender};
        for (int i = 0; i < 7; ++i)
            if (FAILED(graph->AddFilter(classes[i], &filters[i]))) return false;
        InterfacePtr<IFileSourceFilter> load;
        if (FAILED(QueryInterface(G_OBJECT(filters[0]->Element()), &load)) ||
            FAILED(load->Load(file.c_str(), nullptr)))
            return false;
        const PinChoice any = PinChoice::Any();
        // Links run from the source downwards and stop at the first failure. The splitter feeds
        // two branches, so its output pins are picked by media type.
        return SUCCEEDED(graph->Connect(*filters[0], any, *filters[1], any)) &&
               SUCCEEDED(graph->Connect(*filters[1], PinChoice::ByType(MEDIATYPE_Video), *filters[2], any)) &&
               SUCCEEDED(graph->Connect(*filters[2], any, *filters[3], any)) &&
               SUCCEEDED(graph->Connect(*filters[1], PinChoice::ByType(MEDIATYPE_Audio), *filters[4], any)) &&
               SUCCEEDED(graph->Connect(*filters[4], any, *filters[5], any)) &&
               SUCCEEDED(graph->Connect(*filters[5], any, *filters[6], any));
    }
};

void SeekToFirstPicture(benchmark::State& state) {
    // The last argument 0 keeps a value already set in the environment. Both variables must be in
    // place before InitializeMedia, because GStreamer reads them when it starts.
    setenv("GST_PLUGIN_PATH", TVS_GST_PLUGIN_DIR, 0);
    setenv("GST_REGISTRY", TVS_GST_REGISTRY, 0);
    if (FAILED(InitializeMedia())) {
        state.SkipWithError("GStreamer does not start");
        return;
    }
    Player p;
    if (!p.Build(recording())) {
        state.SkipWithError("the player graph does not build");
        return;
    }
    const testsupport::PatternFrames pattern(310);
    InterfacePtr<IVideoRendererProbe> probe;
    QueryInterface(G_OBJECT(p.filters[3]->Element()), &probe);
    testsupport::FrameWatcher watcher(probe.get(), pattern);
    p.graph->Run();
    // Playback gets half a second to run, so that the first seek also meets a playing graph.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The jumps go both forwards and backwards, and all lie within the ten seconds recorded. The
    // 24 iterations go through the list three times.
    const double targets[] = {6.2, 2.1, 8.0, 0.7, 4.4, 7.3, 1.5, 5.6};
    size_t n = 0;
    int wrong = 0;
    for (auto _ : state) {
        const double target = targets[n++ % 8];
        // Positions are in units of 100 ns: 6.2 s becomes 62000000.
        int64_t t = static_cast<int64_t>(target * 1e7);
        const auto start = std::chrono::steady_clock::now();
        p.graph->Seeking()->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr,
                                         AM_SEEKING_NoPositioning);
        // A fixed wait for the picture to arrive; it is not part of the reported time, which comes
        // from the watcher's own time stamp.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const auto first = watcher.FirstJumpAfter(start);
        // The picture expected first is the start of the 15-picture group holding the target: 6.2
        // s gives picture 185 at 30000/1001 Hz, and 185 / 15 * 15 = 180.
        const int key = static_cast<int>(target * 30000 / 1001) / 15 * 15;
        wrong += first.picture != key;
        state.SetIterationTime(std::chrono::duration<double>(first.at - start).count());
    }
    state.counters["wrong_picture"] = wrong;
    p.graph->Stop();
}
// The count is fixed because an iteration sleeps 400 ms whatever time it reports; left to choose,
// the library could run far more of them to fill its minimum time.
BENCHMARK(SeekToFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

}  // namespace
