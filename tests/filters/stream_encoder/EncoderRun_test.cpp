// The encoding run over a fake library: configuration, frame numbering, chunk offsets, the drain,
// one failure per run, the library-wide callbacks (a second run refused, a late end callback after
// the run is gone), and the library's threads racing the streams (also under ThreadSanitizer).

#include "EncoderRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "EncoderStatistics.h"
#include "EncoderStore.h"
#include "platform/FakeClock.h"

using namespace ferrolite;

namespace {

// The library as one process-wide object, as the real one is.
struct FakeLibrary {
    std::mutex lock;
    std::array<unsigned, 15> config{};
    unsigned acceptConfig = 1;
    QuenmarkCallbackOnOutputData output = nullptr;
    QuenmarkCallbackOnEnd end = nullptr;
    void* user = nullptr;
    std::atomic<unsigned> running{0};
    std::vector<unsigned> frames;  // frame numbers pushed; a null push ends with ~0u
    std::atomic<int> audioBlocks{0};
    std::atomic<bool> audioEnded{false};
    std::vector<uint32_t> pcm;  // every sample frame handed over
    std::atomic<int> stops{0};
};
FakeLibrary* fake;

const EncoderLibrary kFake{
    [](unsigned a, unsigned b, unsigned c, unsigned d, unsigned e, unsigned f, unsigned g, unsigned h,
       unsigned i, unsigned j, unsigned k, unsigned l, unsigned m, unsigned n, unsigned o) -> unsigned {
        std::lock_guard lock(fake->lock);
        fake->config = {a, b, c, d, e, f, g, h, i, j, k, l, m, n, o};
        return fake->acceptConfig;
    },
    [](QuenmarkCallbackOnOutputData cb, void* user) {
        std::lock_guard lock(fake->lock);
        fake->output = cb;
        fake->user = user;
    },
    [](QuenmarkCallbackOnEnd cb, void* user) {
        std::lock_guard lock(fake->lock);
        fake->end = cb;
        fake->user = user;
    },
    []() -> unsigned {
        fake->running = 1;
        return 1;
    },
    []() { ++fake->stops; },
    []() -> unsigned { return fake->running; },
    [](void* frame, unsigned, unsigned number) {
        std::lock_guard lock(fake->lock);
        fake->frames.push_back(frame ? number : ~0u);
    },
    [](void* pcm, unsigned length) {
        if (pcm && length) {
            ++fake->audioBlocks;
            std::lock_guard lock(fake->lock);
            const auto* frames = static_cast<const uint32_t*>(pcm);
            fake->pcm.insert(fake->pcm.end(), frames, frames + length / 4);
        } else
            fake->audioEnded = true;
    },
};

// Plays its loads in turn, one a sample, and then the last one again.
struct ScriptedLoad final : platform::CpuLoadMeter {
    explicit ScriptedLoad(std::vector<double> loads, std::atomic<int>* taken = nullptr)
        : loads(std::move(loads)), taken(taken) {}
    void Collect() override {}
    double Percent() const override {
        const size_t i = next++;
        if (taken) ++*taken;
        return loads[std::min(i, loads.size() - 1)];
    }
    std::vector<double> loads;
    std::atomic<int>* taken;
    mutable size_t next = 0;
};

struct Recorder final : RunOutput {
    bool Deliver(const uint8_t*, uint32_t length, uint64_t offset) override {
        std::lock_guard l(lock);
        chunks.push_back({offset, length});
        return accept;
    }
    void Fail(HRESULT hr, const std::string& text) override {
        std::lock_guard l(lock);
        failures.push_back(hr);
        texts.push_back(text);
    }
    std::mutex lock;
    bool accept = true;
    std::vector<std::pair<uint64_t, uint32_t>> chunks;
    std::vector<HRESULT> failures;
    std::vector<std::string> texts;
};

// The library's threads: a chunk, then the end with a state.
void emit(unsigned length) {
    std::vector<uint8_t> data(length, 0xAB);
    fake->output(data.data(), length, fake->user);
}
void finish(int state) {
    void* user = fake->user;
    fake->end(state, user);
    fake->running = 0;
}

// The run's drain, with the library ending the run once the audio's end is pushed; the drain's
// result.
bool drainToTheEnd(EncoderRun& run) {
    std::thread library([] {
        while (!fake->audioEnded)
            std::this_thread::yield();
        finish(2);
    });
    const bool finished = run.Drain();
    library.join();
    return finished;
}

class EncoderRunTest : public ::testing::Test {
  protected:
    void SetUp() override { fake = &library_; }
    void TearDown() override { fake = nullptr; }
    RunFormat format_{720, 480, GST_FOURCC('Y', 'U', 'Y', '2'), 48000};
    static constexpr uint32_t GST_FOURCC(char a, char b, char c, char d) {
        return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
               uint32_t(uint8_t(d)) << 24;
    }
    ferrolite::testing::EncoderStore store_;
    FakeLibrary library_;
    CStreamEncoderFilter filter_{[](const std::string&) {}};
    Recorder out_;
    RunBounds bounds_{300, 300, 100};
    // The machine's load would move the frame skipping: runs here see an idle machine.
    static std::unique_ptr<platform::CpuLoadMeter> idle() {
        return std::make_unique<ScriptedLoad>(std::vector<double>{0});
    }
};

VideoSample media(int64_t offset) {
    static const uint8_t pixel = 0;
    VideoSample s;
    s.data = &pixel;
    s.length = 1;
    s.hasMediaTime = true;
    s.mediaStart = offset;
    return s;
}
VideoSample timed(int64_t start) {
    VideoSample s = media(0);
    s.hasMediaTime = false;
    s.hasTimes = true;
    s.start = start;
    return s;
}

TEST_F(EncoderRunTest, ConfiguresFromTheSettingsAndTheInputs) {
    store_.PutAll({{"MpegTypeFlg", 1}, {"VideoBitRate", 6000}, {"MpegQuality", 2}, {"DCT", 1}});
    EncoderRun run(filter_, kFake, out_, bounds_, idle);
    ASSERT_TRUE(run.StartStreaming(format_));
    const std::array<unsigned, 15> want{1, 1, 525, 720, 480, format_.fourcc, 6000000, 224000, 48000, 1,
                                        0, 2, 4,   0,   0};
    EXPECT_EQ(library_.config, want);
    finish(2);
}

TEST_F(EncoderRunTest, NumbersFramesByMediaTimeOrByTime) {
    {
        EncoderRun run(filter_, kFake, out_, bounds_, idle);
        ASSERT_TRUE(run.StartStreaming(format_));
        EXPECT_EQ(run.ReceiveVideo(media(0)), SampleResult::Dropped);  // media start 0
        for (int64_t m : {100, 101, 103})
            EXPECT_EQ(run.ReceiveVideo(media(m)), SampleResult::Taken);
        EXPECT_EQ(library_.frames, (std::vector<unsigned>{1, 2, 4}));
        finish(2);
    }
    library_.frames.clear();
    store_.Put("VideoTimeStampFlg", 1);
    EncoderRun run(filter_, kFake, out_, bounds_, idle);
    ASSERT_TRUE(run.StartStreaming(format_));
    for (int i = 0; i < 10; ++i)  // 333667 units a frame: 1..10 without gaps
        run.ReceiveVideo(timed(i * 333667));
    run.ReceiveVideo(timed(4336670));  // 1333667 after frame 10's time: numbered from the first time
    EXPECT_EQ(library_.frames, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13}));
    finish(2);
}

TEST_F(EncoderRunTest, DrainEndsBothInputsWaitsForTheEndAndWritesStatistics) {
    EncoderRun run(filter_, kFake, out_, bounds_, idle);
    ASSERT_TRUE(run.StartStreaming(format_));
    for (int64_t m = 1; m <= 5; ++m)
        run.ReceiveVideo(media(m));
    EXPECT_EQ(run.ReceiveAudio(reinterpret_cast<const uint8_t*>("abcd"), 4), SampleResult::Taken);
    std::thread library([] {
        while (!fake->audioEnded)
            std::this_thread::yield();
        emit(2048);
        emit(10240);
        emit(2048);
        finish(2);
    });
    EXPECT_TRUE(run.Drain());
    library.join();
    EXPECT_EQ(library_.frames.back(), ~0u);
    EXPECT_EQ(out_.chunks,
              (std::vector<std::pair<uint64_t, uint32_t>>{{0, 2048}, {2048, 10240}, {12288, 2048}}));
    EXPECT_EQ(store_.Held("SumFrame"), 5u);
    EXPECT_TRUE(out_.failures.empty());
    EXPECT_EQ(run.ReceiveVideo(media(6)), SampleResult::Ended);
}

TEST_F(EncoderRunTest, EachFailurePostsOneErrorForItsRun) {
    struct Case {
        const char* what;
        unsigned acceptConfig;
        bool refuseChunk;
        int endState;
    };
    for (const Case& c : {Case{"config refused", 0, false, 0}, Case{"library error end", 1, false, 8},
                          Case{"chunk not delivered", 1, true, 8}}) {
        SCOPED_TRACE(c.what);
        Recorder out;
        out.accept = !c.refuseChunk;
        library_.acceptConfig = c.acceptConfig;
        EncoderRun run(filter_, kFake, out, bounds_, idle);
        const bool started = run.StartStreaming(format_);
        EXPECT_EQ(started, c.acceptConfig == 1);
        if (started) {
            run.ReceiveVideo(media(1));
            if (c.refuseChunk) {
                unsigned char byte = 0;
                EXPECT_EQ(fake->output(&byte, 1, fake->user),
                          0);  // not taken: the library ends with an error
            }
            finish(c.endState);
            EXPECT_EQ(run.ReceiveVideo(media(2)), SampleResult::Failed);
        }
        EXPECT_EQ(out.failures, std::vector<HRESULT>{E_UNEXPECTED});
    }
}

TEST_F(EncoderRunTest, ASecondRunIsRefusedAndALateEndCallsNoFreedRun) {
    auto first = std::make_unique<EncoderRun>(filter_, kFake, out_, bounds_, idle);
    ASSERT_TRUE(first->StartStreaming(format_));
    Recorder secondOut;
    {
        EncoderRun second(filter_, kFake, secondOut, bounds_, idle);
        EXPECT_FALSE(second.StartStreaming(format_));
    }
    EXPECT_EQ(secondOut.failures, std::vector<HRESULT>{E_UNEXPECTED});
    // The first run goes while the library still runs (its stop wait times out); the late end
    // callback then finds no run, and only afterwards may a new run start.
    first.reset();
    EXPECT_GE(library_.stops.load(), 1);
    std::thread late([] { finish(4); });
    late.join();
    Recorder thirdOut;
    EncoderRun third(filter_, kFake, thirdOut, bounds_, idle);
    EXPECT_TRUE(third.StartStreaming(format_));
    finish(2);
    EXPECT_TRUE(thirdOut.failures.empty());
}

TEST_F(EncoderRunTest, StreamsAndLibraryThreadsRaceAStop) {
    for (int round = 0; round < 20; ++round) {
        library_.frames.clear();
        EncoderRun run(filter_, kFake, out_, bounds_, idle);
        ASSERT_TRUE(run.StartStreaming(format_));
        std::atomic<bool> go{true};
        std::thread video([&] {
            for (int64_t m = 1; go; ++m)
                run.ReceiveVideo(media(m));
        });
        std::thread audio([&] {
            const uint8_t pcm[4] = {};
            while (go)
                run.ReceiveAudio(pcm, 4);
        });
        std::thread library([] {
            for (int i = 0; i < 50; ++i)
                emit(188);
            finish(4);
        });
        run.Stop(true);
        go = false;
        video.join();
        audio.join();
        library.join();
        EXPECT_FALSE(run.Active());
    }
}

// Load, sync and stall tests drive the load themselves: the sampler's period never ends.
class EncoderRunSteps : public EncoderRunTest {
  protected:
    void SetUp() override {
        EncoderRunTest::SetUp();
        store_.Put("CPUCheckWatchTime", 0xFFFFFFFFu);
    }
    std::vector<unsigned> pushedSince(size_t from) {
        std::lock_guard lock(library_.lock);
        return {library_.frames.begin() + static_cast<std::ptrdiff_t>(from), library_.frames.end()};
    }
};

TEST_F(EncoderRunSteps, FrameRateTenHandsOverEveryThirdFrame) {
    store_.Put("FrameRate", 10);
    EncoderRun run(filter_, kFake, out_, bounds_, idle);
    ASSERT_TRUE(run.StartStreaming(format_));
    for (int64_t m = 1; m <= 11; ++m)
        run.ReceiveVideo(media(m));
    EXPECT_EQ(library_.frames, (std::vector<unsigned>{1, 4, 7, 10}));
    finish(2);
}

TEST_F(EncoderRunSteps, LoadMovesTheSkipIntervalWithinTheRateLimits) {
    struct Case {
        const char* what;
        uint32_t frameRate, minRate, maxRate;
        std::vector<uint32_t> loads;  // one published before each frame
        std::vector<int64_t> skips;   // the interval after each frame
        uint32_t statMin, statMax;
    } cases[] = {
        {"full load climbs to 3 fps and stays",
         30,
         3,
         30,
         std::vector<uint32_t>(12, 100),
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10},
         3,
         30},
        {"an idle machine comes back down to the maximum rate",
         10,
         3,
         15,
         {0, 0, 0, 0},
         {2, 2, 2, 2},
         10,
         15},
        {"30 is never raised", 1, 1, 30, {100, 100}, {30, 30}, 1, 1},
        {"1 is never lowered", 30, 3, 30, {0, 0}, {1, 1}, 30, 30},
        {"between the thresholds nothing moves", 10, 3, 30, {99, 80, 90}, {3, 3, 3}, 10, 10},
        {"above 99 then below 80", 30, 3, 30, {100, 100, 79, 79, 79}, {2, 3, 2, 1, 1}, 10, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store_.PutAll({{"FrameRate", c.frameRate}, {"FrameMinRate", c.minRate}, {"FrameMaxRate", c.maxRate}});
        EncoderRun run(filter_, kFake, out_, bounds_, idle);
        ASSERT_TRUE(run.StartStreaming(format_));
        std::vector<int64_t> skips;
        for (size_t i = 0; i < c.loads.size(); ++i) {
            run.LoadThread().Publish(c.loads[i]);
            run.ReceiveVideo(media(static_cast<int64_t>(i) + 1));
            skips.push_back(run.SkipInterval());
        }
        EXPECT_EQ(skips, c.skips);
        drainToTheEnd(run);
        library_.audioEnded = false;
        EXPECT_EQ(store_.Held("MiniFrameRateInfo"), c.statMin);
        EXPECT_EQ(store_.Held("MaxFrameRateInfo"), c.statMax);
    }
}

// The audio offset whose expected frame is `frame` at 48 kHz.
int64_t audioAt(int64_t frame) {
    return (frame * 4800000 + 2996) / 2997;
}

TEST_F(EncoderRunSteps, AudioSyncCorrectsOnlyWhenTheDriftExceedsTheTolerance) {
    // Each step: how far the audio's difference to the video has moved from its first value, then
    // the correction after the next video frame.
    struct Step {
        int64_t shift;
        int64_t correction;
    };
    const Step steps[] = {
        {0, 0},    // the baseline
        {1, 0},    // moved by 1: tolerated
        {2, 2},    // moved by 2: corrected
        {3, 2},    // 1 from the corrected position
        {1, 2},    // -1 from there
        {0, 0},    // -2: back to the baseline
        {-5, -5},  // the audio falls 5 frames behind
    };
    for (uint32_t flag : {1u, 0u}) {
        SCOPED_TRACE(flag);
        store_.PutAll({{"AudioSyncFlg", flag}, {"AudioSyncOverFrame", 1}});
        const size_t before = library_.frames.size();
        EncoderRun run(filter_, kFake, out_, bounds_, idle);
        ASSERT_TRUE(run.StartStreaming(format_));
        std::vector<int64_t> corrections, want;
        std::vector<unsigned> wantFrames;
        int64_t m = 1;
        for (const Step& st : steps) {
            const AudioSample a{reinterpret_cast<const uint8_t*>("abcd"), 4, true, audioAt(st.shift + m - 1)};
            run.ReceiveAudio(a);
            run.ReceiveVideo(media(m));
            corrections.push_back(run.SyncCorrection());
            want.push_back(flag ? st.correction : 0);
            ++m;
        }
        EXPECT_EQ(corrections, want);
        const std::vector<unsigned> frames = pushedSince(before);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), 1u);
        finish(2);
    }
}

TEST_F(EncoderRunSteps, AudioWithoutVideoForOverASecondIsKeptWithOneErrorPerStall) {
    store_.Put("AudioSyncFlg", 0);
    EncoderRun run(filter_, kFake, out_, bounds_, idle);
    ASSERT_TRUE(run.StartStreaming(format_));
    std::vector<uint8_t> tenMs(48 * 4 * 10);  // 10 ms of 48 kHz stereo
    auto audio = [&](int ms) {
        int taken = 0;
        for (int i = 0; i < ms / 10; ++i)
            taken +=
                run.ReceiveAudio(tenMs.data(), static_cast<uint32_t>(tenMs.size())) == SampleResult::Taken;
        return taken;
    };
    EXPECT_EQ(audio(2000), 200);  // before the first video frame: no rule yet
    int64_t m = 1;
    run.ReceiveVideo(media(m++));
    EXPECT_EQ(audio(900), 90);  // a pause under a second
    run.ReceiveVideo(media(m++));
    EXPECT_EQ(audio(1000), 100);
    EXPECT_TRUE(out_.failures.empty());
    run.ReceiveVideo(media(m++));
    EXPECT_EQ(audio(2000), 200);  // a 2 s stall: reported, its sound kept
    EXPECT_EQ(out_.failures, std::vector<HRESULT>{E_UNEXPECTED});
    run.ReceiveVideo(media(m++));  // video is back: the run goes on
    EXPECT_EQ(audio(500), 50);
    EXPECT_EQ(run.ReceiveVideo(media(m++)), SampleResult::Taken);
    EXPECT_EQ(audio(1500), 150);  // a second stall: its own error
    EXPECT_EQ(out_.failures.size(), 2u);
    finish(2);
}

// A card that stalls loses its frames but not its sound: the frame numbers jump over the stall
// (coded as repeats) and the stall's sound fills the same time, so the sound handed over is
// every sample, in order, up to the last frame.
TEST_F(EncoderRunSteps, AStallsSoundCoversTheFramesItsNumbersSkip) {
    store_.Put("AudioSyncFlg", 0);
    library_.pcm.clear();
    library_.audioEnded = false;
    EncoderRun run(filter_, kFake, out_, bounds_, idle);
    ASSERT_TRUE(run.StartStreaming(format_));
    std::vector<uint32_t> block(480);  // 10 ms; each sample frame holds its index
    uint32_t sample = 0;
    int64_t frame = 1, lastFrame = 0;
    for (int tick = 0; tick < 510; ++tick) {  // 5 s, the video stalled from 1 s to 3 s
        const double now = tick / 100.0;
        for (; now < 5 && (frame - 1) * 1001 / 30000.0 <= now; ++frame)
            if (now < 1 || now >= 3) {
                run.ReceiveVideo(media(frame));
                lastFrame = frame;
            }
        for (uint32_t& v : block)
            v = sample++;
        run.ReceiveAudio(reinterpret_cast<const uint8_t*>(block.data()), 480 * 4);
    }
    EXPECT_EQ(out_.failures, std::vector<HRESULT>{E_UNEXPECTED});
    EXPECT_TRUE(drainToTheEnd(run));
    std::lock_guard lock(library_.lock);
    ASSERT_EQ(library_.pcm.size(), static_cast<size_t>(lastFrame * 48000 * 1001 / 30000));
    for (size_t i = 0; i < library_.pcm.size(); ++i)
        ASSERT_EQ(library_.pcm[i], i) << "a gap in the sound";
}

// Audio and video cover the same time in the stream: the audio starts at frame 1's running time
// and ends with the last frame, even when the video lags behind its audio (a loaded machine) or
// the audio began before the first frame.
TEST_F(EncoderRunSteps, TheAudioStartsWithFrameOneAndEndsWithTheLastFrame) {
    store_.Put("AudioSyncFlg", 0);
    constexpr int64_t kFrame1 = 10000000;  // 1 s
    constexpr int kFrames = 30;
    constexpr int64_t kFrameEnd = kFrames * 48000LL * 1001 / 30000;  // 48048 sample frames
    struct Case {
        const char* what;
        int64_t audioFrom, audioTo;  // running times, 100 ns
        int64_t lead;                // how far audio arrives ahead of the video at equal times
        uint32_t firstSample;        // what the stream's first sample frame holds
        size_t samples;
    } cases[] = {
        {"audio before frame 1 and past the end, video lagging 500 ms", 0, 30000000, 5000000, 48000,
         kFrameEnd},
        {"in step", kFrame1, 30000000, 0, 48000, kFrameEnd},
        {"audio 50 ms late: silence first", kFrame1 + 500000, 30000000, 0, 0, kFrameEnd},
        {"audio ends first", 0, kFrame1 + 5000000, 0, 48000, 24000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library_.pcm.clear();
        library_.audioEnded = false;
        EncoderRun run(filter_, kFake, out_, bounds_, idle);
        ASSERT_TRUE(run.StartStreaming(format_));
        // 10 ms blocks; each sample frame holds its own index counted from running time 0.
        std::vector<uint32_t> block(480);
        int64_t audioAt = c.audioFrom;
        auto audioUpTo = [&](int64_t until) {
            for (; audioAt + 100000 <= until && audioAt < c.audioTo; audioAt += 100000) {
                for (size_t i = 0; i < block.size(); ++i)
                    block[i] =
                        static_cast<uint32_t>(audioAt / 10000000.0 * 48000 + 0.5) + static_cast<uint32_t>(i);
                AudioSample a{reinterpret_cast<const uint8_t*>(block.data()), 480 * 4};
                a.hasTimes = true;
                a.start = audioAt;
                run.ReceiveAudio(a);
            }
        };
        for (int i = 0; i < kFrames; ++i) {
            const int64_t t = kFrame1 + i * 333667;
            audioUpTo(t + 333667 + c.lead);
            run.ReceiveVideo(timed(t));
        }
        audioUpTo(c.audioTo);
        EXPECT_TRUE(drainToTheEnd(run));
        std::lock_guard lock(library_.lock);
        ASSERT_FALSE(library_.pcm.empty());
        EXPECT_EQ(library_.pcm.front(), c.firstSample);
        EXPECT_EQ(library_.pcm.size(), c.samples);
        if (c.firstSample == 0) {  // the silence lasts until the audio's first block
            EXPECT_EQ(std::find(library_.pcm.begin(), library_.pcm.end(), 50400u) - library_.pcm.begin(),
                      2400);
        }
    }
}

TEST_F(EncoderRunSteps, DrainStoresTheRunStatistics) {
    store_.Put("VideoTimeStampFlg", 1);
    EncoderRun run(filter_, kFake, out_, bounds_, idle);
    ASSERT_TRUE(run.StartStreaming(format_));
    for (uint32_t load : {100u, 50u, 90u})
        run.LoadThread().Publish(load);
    for (int i = 0; i < 61; ++i) {  // 2 s of frames, the last without times
        VideoSample v = timed(int64_t{i} * 333667);
        if (i == 60) v.hasTimes = false;
        run.ReceiveVideo(v);
    }
    EXPECT_TRUE(drainToTheEnd(run));
    EXPECT_EQ(store_.Held("SumFrame"), 60u);
    EXPECT_EQ(store_.Held("SumTime"), 0u);  // the untimed last frame reset the previous time
    EXPECT_EQ(store_.Held("MaxCPUInfo"), 100u);
    EXPECT_EQ(store_.Held("MinCPUInfo"), 50u);
    EXPECT_EQ(store_.Held("AveCPUInfo"), 80u);
    const uint32_t dropped = *store_.Held("DroopedFrame");
    EXPECT_EQ(dropped, 60u - static_cast<uint32_t>(library_.frames.size() - 1));  // less the end push
    EXPECT_EQ(store_.Held("AverageFrameRateInfo"), 0u);                           // no length
}

// The run's length and average rate keep their stored rule: whole seconds between the first and
// the previous time-stamped frame, the previous one 0 after a frame without times.
TEST(EncoderStatistics, LengthAndAverageRateFromTheFirstAndPreviousVideoTimes) {
    struct Case {
        int64_t first, previous, pushed;
        uint32_t sumTime, average;
    };
    const Case cases[] = {
        {10000000, 50000000, 120, 4, 30},             // 4 s, 30 frames a second
        {0, 9999999, 29, 0, 0},                       // under a second: no rate
        {20000000, 0, 60, 0xFFFFFFFEu, 0xFFFFFFE2u},  // reset by an untimed frame: -2 s, kept
    };
    for (const Case& c : cases) {
        EncoderRunStatistics run;
        run.firstVideoTime = c.first;
        run.previousVideoTime = c.previous;
        run.pushedFrames = c.pushed;
        uint32_t sumTime = 0, average = 0;
        for (const StatisticValue& v : StatisticValues(run)) {
            if (std::string_view(v.name) == "SumTime") sumTime = v.value;
            if (std::string_view(v.name) == "AverageFrameRateInfo") average = v.value;
        }
        EXPECT_EQ(sumTime, c.sumTime) << c.first << " to " << c.previous;
        EXPECT_EQ(average, c.average) << c.first << " to " << c.previous;
    }
}

TEST(CpuLoadThread, AveragesOverTheWindowOnTheProcessClock) {
    platform::FakeClock clock;
    std::atomic<int> samples{0};
    CpuLoadThread thread([&] {
        return std::make_unique<ScriptedLoad>(
            std::vector<double>{10.9, 20.2, 30, 40, 50, 60, 70, 80, 90, 100, 0, 55}, &samples);
    });
    CpuLoadThread::EncoderPaused() = false;
    thread.Start(25, 250);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(clock.waitForBlocked(1));
        clock.advance(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(clock.waitForBlocked(1));
    EXPECT_FALSE(thread.TakeLoad());  // 10 samples cover 250 ms: not beyond the window yet
    clock.advance(std::chrono::milliseconds(25));
    ASSERT_TRUE(clock.waitForBlocked(1));
    EXPECT_EQ(thread.TakeLoad(), 50u);  // integer parts 10..100 and 0, over 11
    EXPECT_FALSE(thread.TakeLoad());
    EXPECT_EQ(thread.Statistics().count, 1u);

    CpuLoadThread::EncoderPaused() = true;  // paused: half periods, no samples
    clock.advance(std::chrono::milliseconds(25));
    ASSERT_TRUE(clock.waitForBlocked(1));
    const int before = samples;
    for (int i = 0; i < 20; ++i) {
        clock.advance(std::chrono::milliseconds(12));
        ASSERT_TRUE(clock.waitForBlocked(1));
    }
    EXPECT_EQ(samples, before);
    thread.Stop();
    EXPECT_FALSE(thread.Running());
}

// The run's statistics hold what it sampled: a run drained before the first window ends keeps
// its samples as its one average, and a new run's reset drops the last run's unfinished window.
TEST(CpuLoadThread, ARunShorterThanTheWindowKeepsItsSamplesAndAResetDropsTheLastRuns) {
    platform::FakeClock clock;
    CpuLoadThread thread([] {
        return std::make_unique<ScriptedLoad>(std::vector<double>{40, 60, 80.5, 10});
    });
    CpuLoadThread::EncoderPaused() = false;
    auto samplePeriods = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(clock.waitForBlocked(1));
            clock.advance(std::chrono::milliseconds(25));
        }
        ASSERT_TRUE(clock.waitForBlocked(1));  // the sample is in
    };
    thread.Start(25, 250);
    samplePeriods(3);
    CpuStatistics s = thread.Statistics();
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(s.max, 60u);
    EXPECT_EQ(s.min, 60u);
    EXPECT_EQ(s.sum, 60u);
    EXPECT_FALSE(thread.TakeLoad());  // the load adaptation still waits for a whole window

    thread.ResetStatistics();
    s = thread.Statistics();
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.max, 0u);
    samplePeriods(11);  // a whole window of the new run only
    EXPECT_EQ(thread.TakeLoad(), 10u);
    s = thread.Statistics();
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(s.max, 10u);
    EXPECT_EQ(s.min, 10u);
    thread.Stop();
}

TEST(CpuLoadThread, AZeroPeriodWaitsAndALongOneStopsAtOnce) {
    platform::FakeClock clock;
    CpuLoadThread::EncoderPaused() = false;
    for (uint32_t period : {0u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(period);
        CpuLoadThread thread([] { return std::make_unique<ScriptedLoad>(std::vector<double>{100}); });
        thread.Start(period, 250);
        EXPECT_TRUE(clock.waitForBlocked(1));  // a spinning thread would never block
        const auto t0 = std::chrono::steady_clock::now();
        thread.Stop();  // joined, not left to sleep on
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    }
}

}  // namespace
