// The encoding run over a fake library: configuration, frame numbering, chunk offsets, the drain,
// one failure per run, the library-wide callbacks (a second run refused, a late end callback after
// the run is gone), and the library's threads racing the streams (also under ThreadSanitizer).

#include "EncoderRun.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "EncoderStore.h"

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
        if (pcm && length)
            ++fake->audioBlocks;
        else
            fake->audioEnded = true;
    },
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
    EncoderRun run(filter_, kFake, out_, bounds_);
    ASSERT_TRUE(run.StartStreaming(format_));
    const std::array<unsigned, 15> want{1, 1, 525, 720, 480, format_.fourcc, 6000000, 224000, 48000, 1,
                                        0, 2, 4,   0,   0};
    EXPECT_EQ(library_.config, want);
    finish(2);
}

TEST_F(EncoderRunTest, NumbersFramesByMediaTimeOrByTime) {
    {
        EncoderRun run(filter_, kFake, out_, bounds_);
        ASSERT_TRUE(run.StartStreaming(format_));
        EXPECT_EQ(run.ReceiveVideo(media(0)), SampleResult::Dropped);  // media start 0
        for (int64_t m : {100, 101, 103})
            EXPECT_EQ(run.ReceiveVideo(media(m)), SampleResult::Taken);
        EXPECT_EQ(library_.frames, (std::vector<unsigned>{1, 2, 4}));
        finish(2);
    }
    library_.frames.clear();
    store_.Put("VideoTimeStampFlg", 1);
    EncoderRun run(filter_, kFake, out_, bounds_);
    ASSERT_TRUE(run.StartStreaming(format_));
    for (int i = 0; i < 10; ++i)  // 333667 units a frame: 1..10 without gaps
        run.ReceiveVideo(timed(i * 333667));
    run.ReceiveVideo(timed(4336670));  // 1333667 after frame 10's time: numbered from the first time
    EXPECT_EQ(library_.frames, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13}));
    finish(2);
}

TEST_F(EncoderRunTest, DrainEndsBothInputsWaitsForTheEndAndWritesStatistics) {
    EncoderRun run(filter_, kFake, out_, bounds_);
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
        EncoderRun run(filter_, kFake, out, bounds_);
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
    auto first = std::make_unique<EncoderRun>(filter_, kFake, out_, bounds_);
    ASSERT_TRUE(first->StartStreaming(format_));
    Recorder secondOut;
    {
        EncoderRun second(filter_, kFake, secondOut, bounds_);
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
    EncoderRun third(filter_, kFake, thirdOut, bounds_);
    EXPECT_TRUE(third.StartStreaming(format_));
    finish(2);
    EXPECT_TRUE(thirdOut.failures.empty());
}

TEST_F(EncoderRunTest, StreamsAndLibraryThreadsRaceAStop) {
    for (int round = 0; round < 20; ++round) {
        library_.frames.clear();
        EncoderRun run(filter_, kFake, out_, bounds_);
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

}  // namespace
