// Seeking in 100 ns media time (0 is the first picture): the duration once the graph is built, a
// key-frame seek forward or back lands on the key picture at or before the target and shows it at
// once, a seek without the key-frame flag shows the picture at the target, a position set while
// stopped applies at the run, and a rate plays the rest faster.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "GraphEvents.h"
#include "PatternFrames.h"
#include "PlayerGraph.h"
#include "media/ProgramStreams.h"
#include "support/Run.h"

namespace {

using namespace media;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Plays a ten-second test stream through the whole player graph and identifies the pictures that
// reach the renderer. The suite prepares the file, the expected values from ffprobe and the
// reference pattern once, while each test builds a fresh graph. Seeks are judged two ways: by the
// reported position, and by the frame number found in the rendered picture, either polled in the
// test or noted by a watcher thread. The constant is the length of one picture in seconds, which
// converts between the two.
constexpr double kFrame = 1001.0 / 30000.0;

struct Probe {
    double duration = 0;
    std::vector<int> keyFrames;  // frame numbers of the I-pictures
};

// Takes the expected values from ffprobe, independently of the code under test. The grep drops
// lines that do not start with a picture type, so n counts pictures alone and works as the frame
// number.
Probe probe(const std::string& file) {
    Probe p;
    p.duration = std::stod(
        testsupport::capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "'"));
    std::istringstream types(testsupport::capture(
        "ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 '" + file +
        "' | grep -E '^[IPB]'"));
    std::string t;
    for (int n = 0; std::getline(types, t); ++n)
        if (t.rfind("I", 0) == 0) p.keyFrames.push_back(n);
    return p;
}

class SeekingTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        file_ = new std::string(testsupport::ProgramStream(10));
        probe_ = new Probe(probe(*file_));
        // Slightly more than the roughly 300 pictures of the file, so the last ones can be
        // identified too.
        pattern_ = new testsupport::PatternFrames(310);
    }
    void SetUp() override {
        // If the build fails, the assertion leaves SetUp and the test body is skipped, so no test
        // uses the null seeking pointer.
        ASSERT_EQ(player.Build(*file_), S_OK);
        seeking = player.graph->Seeking();
    }
    // The key picture at or before a time, as a frame number.
    static int keyAtOrBefore(double seconds) {
        int key = 0;
        // Relies on the key frames being in ascending order: the last one that fits wins. With a
        // key every 15 pictures, 2.1 s is picture 62.9 and gives 60. The small margin keeps a time
        // exactly on a key picture from losing it to rounding.
        for (int k : probe_->keyFrames)
            if (k * kFrame <= seconds + 1e-6) key = k;
        return key;
    }
    // Waits for the next rendered picture after `frames` and says which one it is.
    int nextPicture(int64_t frames, std::chrono::milliseconds* after = nullptr) {
        const auto start = Clock::now();
        // The caller passes the count read before the action, so a picture that came in between is
        // not missed. After 3 s the wait ends anyway, and the last picture, if there is one, is
        // identified.
        while (player.Frames() == frames && Clock::now() - start < 3s)
            std::this_thread::sleep_for(1ms);
        if (after) *after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        InterfacePtr<IVideoRendererProbe> p;
        QueryInterface(G_OBJECT(player.videoRenderer->Element()), &p);
        std::vector<uint8_t> last;
        if (!p || FAILED(p->GetLastFrame(&last, nullptr))) return -1;
        return pattern_->Identify(last);
    }
    // Converts seconds to 100 ns units and leaves the stop position alone. The default flags ask
    // for the key picture; callers drop that flag for an exact seek.
    HRESULT seekTo(double seconds,
                   uint32_t flags = AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame) {
        int64_t t = static_cast<int64_t>(seconds * 1e7);
        return seeking->SetPositions(&t, flags, nullptr, AM_SEEKING_NoPositioning);
    }

    static std::string* file_;
    static Probe* probe_;
    static testsupport::PatternFrames* pattern_;
    testsupport::PlayerGraph player;
    MediaSeeking* seeking = nullptr;
};
std::string* SeekingTest::file_;
Probe* SeekingTest::probe_;
testsupport::PatternFrames* SeekingTest::pattern_;

TEST_F(SeekingTest, DurationIsKnownOnceTheGraphIsBuilt) {
    int64_t duration = 0, stop = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    EXPECT_NEAR(duration / 1e7, probe_->duration, kFrame);
    ASSERT_EQ(seeking->GetStopPosition(&stop), S_OK);
    EXPECT_EQ(stop, duration);
    GUID format;
    EXPECT_EQ(seeking->GetTimeFormat(&format), S_OK);
    EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
    EXPECT_EQ(seeking->SetTimeFormat(GUID_NULL), E_INVALIDARG);
}

TEST_F(SeekingTest, ASeekShowsTheKeyPictureAtOrBeforeTheTargetAtOnce) {
    InterfacePtr<IVideoRendererProbe> probe;
    ASSERT_EQ(QueryInterface(G_OBJECT(player.videoRenderer->Element()), &probe), S_OK);
    // Declared after the probe it polls, so it is destroyed first and its thread has ended before
    // the probe is released.
    testsupport::FrameWatcher watcher(probe.get(), *pattern_);
    ASSERT_EQ(player.graph->Run(), S_OK);
    EXPECT_EQ(nextPicture(0), 0) << "playback starts at the first picture";
    std::this_thread::sleep_for(500ms);
    // The targets go forward, back, forward and back, so each seek lands away from the pictures
    // playing at that moment and shows up as a jump.
    for (double target : {6.2, 2.1, 8.0, 0.7}) {
        SCOPED_TRACE(target);
        const auto start = Clock::now();
        ASSERT_EQ(seekTo(target), S_OK);
        std::this_thread::sleep_for(300ms);
        // Pictures of the old playback may still arrive after start; they continue the sequence
        // and are skipped. Without a jump the result is -1, which matches no key picture.
        const auto first = watcher.FirstJumpAfter(start);
        EXPECT_EQ(first.picture, keyAtOrBefore(target)) << "the first picture after the seek";
        EXPECT_LT(first.at - start, 400ms) << "from the seek to its first picture (bench/media measures it)";
        int64_t position = 0;
        seeking->GetCurrentPosition(&position);
        // Some 0.3 s have passed since the seek; the wide tolerance covers the time the seek
        // itself took.
        EXPECT_NEAR(position / 1e7, keyAtOrBefore(target) * kFrame + 0.3, 0.25)
            << "played on from the key picture";
    }
}

TEST_F(SeekingTest, ASeekWithoutTheKeyFrameFlagShowsThePictureAtTheTarget) {
    InterfacePtr<IVideoRendererProbe> probe;
    ASSERT_EQ(QueryInterface(G_OBJECT(player.videoRenderer->Element()), &probe), S_OK);
    testsupport::FrameWatcher watcher(probe.get(), *pattern_);
    ASSERT_EQ(seekTo(2.5, AM_SEEKING_AbsolutePositioning), S_OK);
    int64_t position = 0;
    ASSERT_EQ(seeking->GetCurrentPosition(&position), S_OK);
    EXPECT_EQ(position, 25000000) << "the stopped graph reports the target itself";
    ASSERT_EQ(player.graph->Run(), S_OK);
    // 2.5 s is picture 74.9, so both 74 and 75 are accepted.
    EXPECT_NEAR(nextPicture(0), 2.5 / kFrame, 1.0) << "the first picture shown";
    std::this_thread::sleep_for(300ms);
    for (double target : {6.2, 2.1}) {
        SCOPED_TRACE(target);
        const auto start = Clock::now();
        ASSERT_EQ(seekTo(target, AM_SEEKING_AbsolutePositioning), S_OK);
        std::this_thread::sleep_for(300ms);
        const auto first = watcher.FirstJumpAfter(start);
        EXPECT_NEAR(first.picture, target / kFrame, 1.0) << "the first picture after the seek";
        EXPECT_LT(first.at - start, 1s);
    }
}

TEST_F(SeekingTest, APositionSetWhileStoppedAppliesAtTheRun) {
    ASSERT_EQ(seekTo(5.0), S_OK);
    int64_t position = 0;
    ASSERT_EQ(seeking->GetCurrentPosition(&position), S_OK);
    // The key picture before 5.0 s is number 135, at 4.5045 s; the stopped graph must already
    // report that time and not 5.0.
    EXPECT_NEAR(position / 1e7, keyAtOrBefore(5.0) * kFrame, 1e-3) << "the stopped graph reports it";
    ASSERT_EQ(player.graph->Run(), S_OK);
    EXPECT_EQ(nextPicture(0), keyAtOrBefore(5.0)) << "the first picture shown";
    std::this_thread::sleep_for(400ms);
    // Stopped again, the graph keeps its position; a seek to 0 starts it from the beginning.
    ASSERT_EQ(player.graph->Stop(), S_OK);
    ASSERT_EQ(seeking->GetCurrentPosition(&position), S_OK);
    // More than 0.2 s past the key picture: Stop kept the position reached in the 400 ms of
    // playing and did not return to the seek's start.
    EXPECT_GT(position / 1e7, keyAtOrBefore(5.0) * kFrame + 0.2);
    ASSERT_EQ(seekTo(0), S_OK);
    // The renderer has already counted pictures from the first run, so the wait must start from
    // this count; from 0 it would return at once with an old picture.
    const int64_t before = player.Frames();
    ASSERT_EQ(player.graph->Run(), S_OK);
    EXPECT_EQ(nextPicture(before), 0);
}

TEST_F(SeekingTest, RateTwoPlaysTheRestInHalfTheTime) {
    ASSERT_EQ(player.graph->Run(), S_OK);
    std::this_thread::sleep_for(1s);
    int64_t duration = 0, position = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    const auto start = Clock::now();
    ASSERT_EQ(seeking->SetRate(2.0), S_OK);
    double rate = 0;
    EXPECT_EQ(seeking->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 2.0);
    seeking->GetCurrentPosition(&position);
    GraphEvent e;
    // About 9 s remain after the first second, which take about 4.5 s at double speed; the 10 s
    // limit leaves room for a slow end.
    ASSERT_TRUE(player.graph->GetEvent(&e, 10s));
    EXPECT_EQ(e.code, EC_COMPLETE);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // The media time left, in seconds, divided by the rate. The position is read just after the
    // rate change, so the tolerance also covers the time that call took.
    EXPECT_NEAR(took, (duration - position) / 1e7 / 2, 0.4);
    EXPECT_EQ(seeking->SetRate(0), E_INVALIDARG);
}

}  // namespace
