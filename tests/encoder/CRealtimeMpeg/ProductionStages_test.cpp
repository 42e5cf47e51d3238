// The real stages behind the top object: every configuration the library accepts builds, and
// the stages' own refusals end the start with 0 and state 8.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CRealtimeMpeg/CRealtimeMpeg.h"
#include "clock/Clock.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "support/TempDir.h"

using namespace quenmark;

namespace {

// -1 means that no end has been reported yet. It is atomic because the callback may run on another
// thread than the test that polls it.
std::atomic<int> lastEnd{-1};
void onEnd(int state, void*) {
    lastEnd = state;
}

class RealStages : public ::testing::Test {
  protected:
    void SetUp() override {
        // Callbacks are cleared through the class and not through top, so those of an earlier test
        // could still be registered.
        CRealtimeMpeg::ClearCallbacks();
        lastEnd = -1;
        top.SetCallbackOnEnd(onEnd, nullptr);
    }
    void TearDown() override {
        // The run has to be over before the callbacks are cleared and the members destroyed.
        top.StopAndWait();
        CRealtimeMpeg::ClearCallbacks();
    }
    std::string out(const char* name) { return dir.file(name); }

    // Declared first and so destroyed last, after top has let go of the files in it.
    testsupport::TempDir dir;
    platform::MessageRecorder boxes;
    CRealtimeMpeg top;
};

TEST_F(RealStages, EveryStreamTypeAndStandardBuildsAndStops) {
    // Covers the six pairs of standard and stream type, then dct 1 with MPEG-2 alone, since MPEG-1
    // ignores that option.
    struct Case {
        uint32_t mpeg, type, dct;
    } cases[] = {{2, 1, 0}, {1, 1, 0}, {2, 2, 0}, {1, 2, 0}, {2, 3, 0}, {1, 3, 0}, {2, 1, 1}, {2, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "MPEG-" << c.mpeg << " type " << c.type << " dct " << c.dct);
        ASSERT_EQ(top.SetConfig(c.mpeg, c.type, 525, 352, 240, 0x30323449, 1500000, 192000, 44100, c.dct, 0,
                                2, 4, 0, 0),
                  1u);
        top.SetFilenames(out("real_build.mpg").c_str(), out("real_build.log").c_str());
        ASSERT_EQ(top.StartLoop(), 1u) << (boxes.texts().empty() ? "" : boxes.texts()[0]);
        top.Stop();
        // The next round configures the same object again, so the run must have ended completely.
        top.StopAndWait();
        EXPECT_EQ(lastEnd, STATE_STOPPED);
        // The text after the check is evaluated only when the check fails, and then there is at
        // least one box to index.
        EXPECT_TRUE(boxes.boxes().empty()) << boxes.texts()[0];
    }
}

TEST_F(RealStages, RefusalsOfTheStagesEndTheStartPromptly) {
    // SetConfig accepts all three, and the refusal comes from a stage during the start. The width
    // of 350 is 21 times 16 with 14 left over.
    struct Case {
        const char* what;
        uint32_t type, width, audioBitRate;
        const char* caption;  // of the refusal's box; null: the audio coder writes to the log instead
    } cases[] = {
        {"width not a multiple of 16", 2, 350, 224000, "Video Input Module"},
        {"32 kbit/s stereo", 3, 352, 32000, nullptr},
        {"80 kbit/s stereo with video", 1, 352, 80000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        ASSERT_EQ(top.SetConfig(2, c.type, 525, c.width, 240, 0x30323449, 4000000, c.audioBitRate, 48000, 0,
                                0, 2, 4, 0, 0),
                  1u);
        top.SetFilenames(out("real_refused.mpg").c_str(), out("real_refused.log").c_str());
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(top.StartLoop(), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
        // Read without waiting, so the end callback must have run by the time StartLoop returns 0.
        EXPECT_EQ(lastEnd, STATE_ERROR);
        EXPECT_FALSE(top.IsRunning());
        if (c.caption) {
            ASSERT_FALSE(boxes.boxes().empty());
            EXPECT_EQ(boxes.boxes()[0].caption, c.caption);
        }
    }
}

TEST_F(RealStages, StartWithoutAcceptedConfigurationEndsIn8) {
    // Even a start that has nothing to build reports its end through the callback, not just
    // through the result.
    EXPECT_EQ(top.StartLoop(), 0u);
    EXPECT_EQ(lastEnd, STATE_ERROR);
}

TEST_F(RealStages, PushesRacingTheEndOfTheRunAreSafe) {
    // The round number is also the delay in milliseconds before the stop, 0 to 9, so the stop
    // meets the run at different points.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(top.SetConfig(2, 1, 525, 352, 240, 0x30323449, 4000000, 224000, 48000, 0, 0, 2, 4, 0, 0),
                  1u);
        top.SetFilenames(out("real_race.mpg").c_str(), out("real_race.log").c_str());
        lastEnd = -1;
        ASSERT_EQ(top.StartLoop(), 1u);
        std::atomic<bool> go{true};
        std::thread video([&] {
            // One 4:2:0 frame: 352 x 240 x 3 / 2 is 126720 bytes.
            std::vector<uint8_t> frame(352 * 240 * 3 / 2, 128);
            for (uint32_t n = 0; go; ++n)
                top.PushVideoData(frame.data(), static_cast<uint32_t>(frame.size()), n);
        });
        std::thread audio([&] {
            std::vector<int16_t> pcm(2 * 1152);
            while (go)
                top.PushAudioData(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
        });
        platform::sleepMs(static_cast<uint32_t>(round));
        // Endless pushes never end the run by themselves; the stop races them.
        top.Stop();
        // Waits at most 2500 times 2 ms, about 5 seconds, for the end callback.
        for (int i = 0; i < 2500 && lastEnd < 0; ++i)
            platform::sleepMs(2);
        EXPECT_NE(lastEnd, -1);
        // Cleared only after that wait, so both threads keep pushing while the run ends. They are
        // joined before the buffers' owners and the flag go out of scope.
        go = false;
        video.join();
        audio.join();
        top.StopAndWait();
    }
}

}  // namespace
