// The time-shift source follows a file while the encoder writes it: a graph plays it from the start,
// waits at the live end without ending and without spinning, seeks back and to the live end through
// the source's interface, and completes once the writer has finished. A missing file is refused.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <thread>

#include "GraphEvents.h"
#include "ITimeShiftSource.h"
#include "PlayerGraph.h"
#include "media/LiveRecording.h"
#include "support/TempDir.h"

namespace {

using namespace media;
using namespace std::chrono_literals;

double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(TimeShift, PlaysAGrowingFileWaitsAtTheLiveEndAndCompletesWhenTheWriterFinishes) {
    testsupport::TempDir temp;
    const std::string file = temp.file("timeshift.mpg");
    testsupport::PlayerGraph p;
    ASSERT_EQ(Graph::Create(&p.graph), S_OK);
    for (auto [clsid, filter] : {std::pair{CLSID_TimeShiftSource, &p.source},
                                 {CLSID_MPEG2Splitter, &p.splitter},
                                 {CLSID_Mpeg2VideoDecoder, &p.videoDecoder},
                                 {CLSID_VideoRendererDefault, &p.videoRenderer},
                                 {CLSID_AudioStreamFilter, &p.streamFilter},
                                 {CLSID_CMpegAudioCodec, &p.audioDecoder},
                                 {CLSID_AudioRender, &p.audioRenderer}})
        ASSERT_EQ(p.graph->AddFilter(clsid, filter), S_OK);
    InterfacePtr<IFileSourceFilter> load;
    ASSERT_EQ(QueryInterface(G_OBJECT(p.source->Element()), &load), S_OK);
    EXPECT_EQ(load->Load(file.c_str(), nullptr), HRESULT_PATH_NOT_FOUND) << "a missing file is refused";

    testsupport::LiveRecording writer(temp.path(), file, 14);
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(load->Load(file.c_str(), nullptr), S_OK);
    // The player retries the source's connection while the recorder starts.
    int attempts = 1;
    HRESULT hr;
    while (FAILED(hr = p.graph->Connect(*p.source, PinChoice::Any(), *p.splitter, PinChoice::Any())) &&
           attempts < 100) {
        std::this_thread::sleep_for(100ms);
        ++attempts;
    }
    ASSERT_EQ(hr, S_OK) << "after " << attempts << " attempts";
    ASSERT_EQ(p.Connect(false), S_OK) << "the rest of the graph";
    InterfacePtr<ITimeShiftSource> timeShift;
    ASSERT_EQ(QueryInterface(G_OBJECT(p.source->Element()), &timeShift), S_OK);
    ASSERT_EQ(p.graph->Run(), S_OK);

    std::this_thread::sleep_for(6s);
    int64_t duration = 0, position = 0;
    ASSERT_EQ(timeShift->GetDuration(&duration), S_OK);
    ASSERT_EQ(timeShift->GetPosition(&position), S_OK);
    EXPECT_GT(duration, 4000) << "the recorded part grows";
    EXPECT_GT(position, 3000);
    EXPECT_LE(position, duration + 100);
    EXPECT_GT(p.Frames(), 90);

    // Back 5 s, then to the live end.
    // The position right after a seek is the group's, at or up to a group before the target.
    ASSERT_EQ(timeShift->Seek(position - 5000, 0, 0), S_OK);
    int64_t back = 0;
    timeShift->GetPosition(&back);
    EXPECT_LE(back, position - 5000 + 50);
    EXPECT_GE(back, position - 5000 - 600);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(timeShift->GetDuration(&duration), S_OK);
    ASSERT_EQ(timeShift->Seek(duration + 60000, 0, 0), S_OK) << "clamped to the recorded end";
    timeShift->GetPosition(&position);
    EXPECT_LE(position, duration);
    EXPECT_GE(position, duration - 700);
    std::this_thread::sleep_for(300ms);

    // The writer holds: the player waits at the end, without ending and without spinning.
    writer.Hold();
    std::this_thread::sleep_for(2500ms);
    const int64_t frames = p.Frames();
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    const double share = (cpuSeconds() - cpu) /
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(share, 0.05) << "share of a core while waiting at the live end";
    RecordProperty("cpu_share_waiting", std::to_string(share));
    EXPECT_EQ(p.Frames(), frames) << "nothing more to show";
    GraphEvent e;
    EXPECT_FALSE(p.graph->GetEvent(&e, 0ms)) << "no end while the writer goes on";

    writer.Resume();
    std::this_thread::sleep_for(1s);
    EXPECT_GT(p.Frames(), frames) << "playback goes on as the file grows";
    ASSERT_EQ(writer.Finish(30s), 0);
    ASSERT_TRUE(p.graph->GetEvent(&e, 10s));
    EXPECT_EQ(e.code, EC_COMPLETE);
    EXPECT_EQ(p.graph->Stop(), S_OK);
}

}  // namespace
