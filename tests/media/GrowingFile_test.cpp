// A seek on a file that is being written lands on the key picture at or before the target and shows
// it at once; at the end of what is written the time-shift source waits, and it ends only when told
// that the writer has finished.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "GraphEvents.h"
#include "ITimeShiftSource.h"
#include "PatternFrames.h"
#include "PlayerGraph.h"
#include "media/ProgramStreams.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using namespace media;
using namespace std::chrono_literals;

// Goes on writing a recording into `file` from byte `from`, all of it in `seconds`, in 50 ms steps.
class PacedCopy {
  public:
    PacedCopy(const std::vector<uint8_t>& bytes, const std::string& file, size_t from, double seconds,
              bool endCode)
        : thread_([=, this] {
              std::ofstream out(file, std::ios::binary | std::ios::app);
              const size_t end =
                  endCode ? bytes.size() : bytes.size() - 4;  // the end code is the last 4 bytes
              const size_t step = static_cast<size_t>(bytes.size() / seconds / 20);
              for (size_t at = from; at < end && !stop_; at += step) {
                  out.write(reinterpret_cast<const char*>(bytes.data() + at),
                            static_cast<std::streamsize>(std::min(step, end - at)));
                  out.flush();
                  std::this_thread::sleep_for(50ms);
              }
              done_ = true;
          }) {}
    ~PacedCopy() {
        stop_ = true;
        thread_.join();
    }
    bool done() const { return done_; }

  private:
    std::atomic<bool> stop_{false}, done_{false};
    std::thread thread_;
};

TEST(GrowingFile, SeeksLandOnTheKeyPictureAndTheEndWaitsForTheWriter) {
    testsupport::TempDir temp;
    const std::string file = temp.file("growing.mpg");
    const auto bytes = testsupport::readBytes(testsupport::ProgramStream(10));
    ASSERT_TRUE(testsupport::writeFile(file, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000000)));
    const testsupport::PatternFrames pattern(310);
    testsupport::PlayerGraph p;
    PacedCopy writer(bytes, file, 1000000, 6.0, false);  // ahead of playback: the seeks find written groups
    ASSERT_EQ(p.Build(file, CLSID_TimeShiftSource), S_OK);
    InterfacePtr<ITimeShiftSource> ts;
    ASSERT_EQ(QueryInterface(G_OBJECT(p.source->Element()), &ts), S_OK);
    InterfacePtr<IVideoRendererProbe> probe;
    ASSERT_EQ(QueryInterface(G_OBJECT(p.videoRenderer->Element()), &probe), S_OK);
    testsupport::FrameWatcher watcher(probe.get(), pattern);
    ASSERT_EQ(p.graph->Run(), S_OK);
    std::this_thread::sleep_for(2500ms);
    for (int64_t target : {4300, 1200, 3100}) {
        SCOPED_TRACE(target);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(ts->Seek(target, 0, 0), S_OK);
        std::this_thread::sleep_for(500ms);
        const auto first = watcher.FirstJumpAfter(start);
        const int key = static_cast<int>(target * 30 / 1001) / 15 * 15;  // groups of 15 pictures
        EXPECT_EQ(first.picture, key) << "the first picture after the seek";
        EXPECT_LT(first.at - start, 400ms) << "no frozen picture (bench/media measures the time)";
    }
    // At the end of what was written the graph waits; it ends once told the writer has finished.
    while (!writer.done())
        std::this_thread::sleep_for(50ms);
    GraphEvent e;
    EXPECT_FALSE(p.graph->GetEvent(&e, 9s)) << "no end while the writer may go on";
    ASSERT_EQ(ts->SetRecordingFinished(), S_OK);
    ASSERT_TRUE(p.graph->GetEvent(&e, 5s));  // what the renderers still hold plays out first
    EXPECT_EQ(e.code, EC_COMPLETE);
    EXPECT_EQ(p.graph->Stop(), S_OK);
}

}  // namespace

namespace {

using namespace media;
using namespace std::chrono_literals;

TEST(GrowingFile, AGraphWaitingAtTheEndStopsAtOnce) {
    testsupport::TempDir temp;
    const std::string file = temp.file("growing.mpg");
    const auto bytes = testsupport::readBytes(testsupport::ProgramStream(10));
    ASSERT_TRUE(testsupport::writeFile(file, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 700000)));
    testsupport::PlayerGraph p;
    ASSERT_EQ(p.Build(file, CLSID_TimeShiftSource), S_OK);
    ASSERT_EQ(p.graph->Run(), S_OK);
    std::this_thread::sleep_for(2500ms);  // past the 1.2 s written: waiting for more
    const int64_t frames = p.Frames();
    EXPECT_GT(frames, 20);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(p.graph->Stop(), S_OK);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the wait ends with the stop";
        // From the start again, it plays to the end of what is written and waits there again.
        int64_t zero = 0;
        ASSERT_EQ(p.graph->Seeking()->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                                   AM_SEEKING_NoPositioning),
                  S_OK);
        ASSERT_EQ(p.graph->Run(), S_OK);
        std::this_thread::sleep_for(2000ms);
    }
    GraphEvent e;
    EXPECT_FALSE(p.graph->GetEvent(&e, 0ms));
    EXPECT_EQ(p.graph->Stop(), S_OK);
}

}  // namespace
