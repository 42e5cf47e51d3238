/*
 * Tests the exported C functions with and without an encoder behind them. Attaching with suitable
 * processor flags creates the encoder, here on fake stages, and detaching removes it. A run goes
 * from configuration through start and pushes to one end callback, whose state tells a finished,
 * stopped or failed run apart. The callback stores its results in file-level atomics, which the
 * tests poll.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/library.h"
#include "api/quenmark.h"
#include "clock/Clock.h"
#include "encoder/CRealtimeMpeg/FakeStages.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "support/Waits.h"

using namespace quenmark;

namespace {

platform::CpuFeatures withFlags(bool mmx, bool sse) {
    platform::CpuFeatures f;
    f.mmx = mmx;
    f.sse = sse;
    return f;
}

TEST(LibraryLoad, ProcessorWithoutTheFeaturesLeavesNoEncoder) {
    struct Case {
        bool mmx, sse;
        const char* text;
    } cases[] = {
        {false, true, "This CPU does not support MMX technology."},
        {false, false, "This CPU does not support MMX technology."},
        {true, false, "This CPU does not support SSE technology."},
    };
    // With both features missing, only the MMX message appears: that check comes first and a
    // failed load shows a single box.
    for (const auto& c : cases) {
        platform::MessageRecorder boxes;
        EXPECT_FALSE(quenmarkAttach(withFlags(c.mmx, c.sse)));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, "DLL Runtime Error");
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(boxes.boxes()[0].style, platform::MB_ICONERROR | 0x1000u);
        EXPECT_EQ(quenmarkTopObject(), nullptr);
        // Every export does nothing and returns 0.
        EXPECT_EQ(QuenmarkSetConfig(2, 1, 525, 720, 480, 0, 4000000, 224000, 48000, 0, 0, 2, 4, 0, 0), 0u);
        EXPECT_EQ(QuenmarkStart(), 0u);
        EXPECT_EQ(QuenmarkRunning(), 0u);
        EXPECT_EQ(QuenmarkGetEncodedPictureNumber(), 0u);
        EXPECT_EQ(QuenmarkGetDroppedPictureNumber(), 0u);
        QuenmarkSetFilenames("/tmp/a", "/tmp/b");
        QuenmarkPushVideoData(nullptr, 0, 0);
        QuenmarkPushAudioData(nullptr, 0);
        QuenmarkStop();
    }
}

// Atomic because the callback can run on another thread while a test polls.
std::atomic<int> endState{-1};
std::atomic<int> ends{0};
// The state is stored before the count goes up, so a test that sees the new count also sees the
// state belonging to it.
void onEnd(int state, void*) {
    endState = state;
    ++ends;
}

// Gives up after 2500 sleeps of 2 ms, about 5 seconds. The count is cumulative since SetUp, so n
// is a total and not a number of further ends.
bool waitEnds(int n) {
    for (int i = 0; i < 2500 && ends < n; ++i)
        platform::sleepMs(2);
    return ends >= n;
}

// The fake stages are a member, so they outlive the encoder that uses them: TearDown detaches
// before members are destroyed.
class Exports : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(quenmarkAttach(withFlags(true, true), stages));
        ends = 0;
        endState = -1;
        QuenmarkSetCallbackOnEnd(onEnd, nullptr);
    }
    void TearDown() override { quenmarkDetach(); }

    fake::Factory stages;
};

// The second configuration argument selects the inputs: in these tests 1 needs both video and
// audio ended, 2 only video, and 3 runs on audio.
TEST_F(Exports, RunEndsIn2AfterNullPushesOnEveryInputInUse) {
    ASSERT_EQ(QuenmarkSetConfig(1, 1, 625, 352, 288, 0, 1150000, 224000, 44100, 0, 0, 2, 4, 0, 0), 1u);
    ASSERT_EQ(QuenmarkStart(), 1u);
    EXPECT_EQ(QuenmarkRunning(), 1u);
    uint8_t frame[32] = {};
    int16_t pcm[128] = {};
    for (unsigned n = 0; n < 10; ++n) {
        QuenmarkPushVideoData(frame, sizeof frame, n);
        QuenmarkPushAudioData(pcm, sizeof pcm);
    }
    QuenmarkPushVideoData(nullptr, 0, 10);
    platform::sleepMs(20);
    EXPECT_EQ(ends, 0);  // the audio input is still open
    // A length of 0 ends the input even though the pointer is not null.
    QuenmarkPushAudioData(pcm, 0);
    ASSERT_TRUE(waitEnds(1));
    EXPECT_EQ(endState, STATE_FINISHED);
    // The callback comes before the run is fully over, so the running flag is polled instead of
    // read once.
    EXPECT_TRUE(testsupport::pollFor([] { return QuenmarkRunning() == 0; }));
}

TEST_F(Exports, StopEndsIn4AndReturnsAtOnce) {
    ASSERT_EQ(QuenmarkSetConfig(2, 1, 525, 720, 480, 0, 4000000, 224000, 48000, 0, 0, 2, 4, 0, 0), 1u);
    ASSERT_EQ(QuenmarkStart(), 1u);
    QuenmarkStop();
    ASSERT_TRUE(waitEnds(1));
    EXPECT_EQ(endState, STATE_STOPPED);
}

// The configuration call still succeeds; the stage's refusal surfaces in QuenmarkStart, which
// reports the end before it returns, so no wait is needed.
TEST_F(Exports, RefusedStageConfigurationGives8AndStartReturns0) {
    platform::MessageRecorder boxes;
    stages.behaviour[static_cast<int>(Stage::EncodeAudio)].refuseConfiguration = true;
    ASSERT_EQ(QuenmarkSetConfig(2, 3, 525, 720, 480, 0, 4000000, 32000, 48000, 0, 0, 2, 4, 0, 0), 1u);
    EXPECT_EQ(QuenmarkStart(), 0u);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endState, STATE_ERROR);
    EXPECT_EQ(QuenmarkRunning(), 0u);
}

TEST_F(Exports, SecondStartDuringARunReturns0AndTheRunGoesOn) {
    platform::MessageRecorder boxes;
    ASSERT_EQ(QuenmarkSetConfig(2, 2, 525, 720, 480, 0, 4000000, 224000, 48000, 0, 0, 2, 4, 0, 0), 1u);
    ASSERT_EQ(QuenmarkStart(), 1u);
    EXPECT_EQ(QuenmarkStart(), 0u);
    EXPECT_TRUE(boxes.contains("The module is already running."));
    EXPECT_EQ(QuenmarkRunning(), 1u);
    // Ending the video input must still finish the run normally, which shows the refused start
    // left it intact.
    QuenmarkPushVideoData(nullptr, 0, 0);
    ASSERT_TRUE(waitEnds(1));
    EXPECT_EQ(endState, STATE_FINISHED);
}

TEST_F(Exports, UnloadDuringARunStopsAndJoinsIt) {
    ASSERT_EQ(QuenmarkSetConfig(2, 1, 525, 720, 480, 0, 4000000, 224000, 48000, 0, 0, 2, 4, 0, 0), 1u);
    ASSERT_EQ(QuenmarkStart(), 1u);
    // The end is checked without waiting because detaching returns only after the run has ended.
    // TearDown then detaches a second time, so a repeated call has to be harmless.
    quenmarkDetach();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endState, STATE_STOPPED);
    EXPECT_EQ(QuenmarkRunning(), 0u);
}

TEST_F(Exports, TwoHundredStartStopCycles) {
    ASSERT_EQ(QuenmarkSetConfig(2, 1, 525, 720, 480, 0, 4000000, 224000, 48000, 0, 0, 2, 4, 0, 0), 1u);
    for (int i = 1; i <= 200; ++i) {
        ASSERT_EQ(QuenmarkStart(), 1u) << "cycle " << i;
        QuenmarkStop();
        ASSERT_TRUE(waitEnds(i)) << "cycle " << i;
        // A start during a run returns 0, so the next cycle must wait for the flag as well as the
        // callback.
        ASSERT_TRUE(testsupport::pollFor([] { return QuenmarkRunning() == 0; })) << "cycle " << i;
        ASSERT_EQ(endState, STATE_STOPPED);
    }
}

}  // namespace
