/*
 * Runs the CRealtimeMpeg pipeline on fake stages and checks how it builds, configures, ends and
 * reports a run. The Pipeline fixture owns the fake factory, whose behaviour switches make a
 * chosen stage refuse, fail, hold or end early, and which records the configuration calls.
 * Callbacks write what they see into a Host, reached through a global pointer and guarded by its
 * mutex. A test configures, starts, pushes data with a null push as end mark, and then calls
 * endState(), which waits for the end callback and for the run to be over before results are
 * compared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "CRealtimeMpeg/CRealtimeMpeg.h"
#include "FakeStages.h"
#include "clock/Clock.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using namespace quenmark;

namespace {

using testsupport::readFile;

// What the host's callbacks saw.
struct Host {
    // Guards the vectors below, which the callbacks fill while the test may be reading them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> ends;
    std::vector<void*> endUsers;
    std::vector<unsigned> statuses;
    std::vector<void*> outputUsers;
    // What onOutput returns to the pipeline; 0 refuses the chunk.
    std::atomic<int> outputResult{1};

    // Counts end callbacks since the vector was last cleared, not since the call. A test with
    // several runs must clear ends or ask for one more each time. Gives up after five seconds and
    // returns false.
    bool waitEnds(size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return ends.size() >= n; });
    }
};
// The callbacks use this pointer instead of their user value, because onStatus gets no user value
// and one test deliberately passes a user pointer that is not a Host.
Host* host = nullptr;

void onEnd(int state, void* user) {
    std::lock_guard lock(host->mutex);
    host->ends.push_back(state);
    host->endUsers.push_back(user);
    host->changed.notify_all();
}

void onStatus(unsigned state) {
    std::lock_guard lock(host->mutex);
    host->statuses.push_back(state);
}

int onOutput(void*, unsigned, void* user) {
    std::lock_guard lock(host->mutex);
    host->outputUsers.push_back(user);
    return host->outputResult;
}

class Pipeline : public ::testing::Test {
  protected:
    // The host pointer is set before any callback is registered, since each callback dereferences
    // it without a check. The callbacks are cleared through the class, not the object, so that
    // none is left over from an earlier test.
    void SetUp() override {
        host = &h;
        CRealtimeMpeg::ClearCallbacks();
        top.SetCallbackOnEnd(onEnd, &h);
        top.SetCallbackOnStatus(onStatus);
    }
    // The run must be over before the pointer is reset, or a late callback would dereference null.
    void TearDown() override {
        top.StopAndWait();
        CRealtimeMpeg::ClearCallbacks();
        host = nullptr;
    }

    // Type 1 gives the multiplexed run, 2 the video stream and 3 the audio stream; a dct of 1
    // selects reduced coding.
    uint32_t configure(uint32_t type, uint32_t dct = 0) {
        return top.SetConfig(2, type, 525, 64, 48, 0, 4000000, 224000, 48000, dct, 0, 2, 4, 0, 0);
    }
    // The frames are 16 bytes, far less than a 64 by 48 picture, which works because the fake
    // stages do not look at picture sizes. Without the end mark the run goes on until it is
    // stopped or fails.
    void pushFrames(int n, bool withEnd = true) {
        uint8_t frame[16] = {};
        for (int i = 0; i < n; ++i)
            top.PushVideoData(frame, sizeof frame, i);
        if (withEnd) top.PushVideoData(nullptr, 0, 0);
    }
    void pushAudio(int n, bool withEnd = true) {
        int16_t pcm[64] = {};
        for (int i = 0; i < n; ++i)
            top.PushAudioData(pcm, sizeof pcm);
        if (withEnd) top.PushAudioData(nullptr, 0);
    }
    // Waits for the callback and then for the run to be over, so that the caller may look at the
    // counters or start again. Returns the newest state, or -1 if no callback came. An entry left
    // from an earlier run would satisfy the first wait at once.
    int endState() {
        EXPECT_TRUE(h.waitEnds(1));
        EXPECT_TRUE(testsupport::pollFor([&] { return !top.IsRunning(); }));
        std::lock_guard lock(h.mutex);
        return h.ends.empty() ? -1 : h.ends.back();
    }
    std::vector<Stage> configured() {
        std::vector<Stage> out;
        for (const auto& call : stages.calls())
            out.push_back(call.stage);
        return out;
    }
    // Finds the first call for a stage, or null if it was not configured. The result points into
    // calls_, which the next callOf() replaces, so it must be used before then.
    const fake::Call* callOf(Stage s) {
        calls_ = stages.calls();
        for (const auto& call : calls_)
            if (call.stage == s) return &call;
        return nullptr;
    }

    // Members are destroyed in reverse order: the pipeline goes first, while the factory, the host
    // and the message recorder it may still use exist.
    platform::MessageRecorder boxes;
    Host h;
    fake::Factory stages;
    CRealtimeMpeg top{stages};
    std::vector<fake::Call> calls_;
};

TEST_F(Pipeline, MultiplexedRunFinishesAfterNullPushesOnBothInputs) {
    ASSERT_EQ(configure(1), 1u);
    top.SetFilenames("/tmp/never-written.mpg", nullptr);
    ASSERT_EQ(top.StartLoop(), 1u);
    EXPECT_EQ(top.ChildCount(), kStageCount);
    pushFrames(5);
    pushAudio(3);
    EXPECT_EQ(endState(), STATE_FINISHED);
    EXPECT_EQ(top.ChildCount(), 0u);
    EXPECT_EQ(top.CodedPictures(), 0u);  // cleared again at the end of the run
    EXPECT_TRUE(boxes.boxes().empty());
    // Six of the eight stages are configured, in the order of the data flow with video first.
    // WriteStream has no part in a multiplexed run.
    EXPECT_EQ(configured(),
              (std::vector<Stage>{Stage::InputVideo, Stage::RealtimeGOP, Stage::MotionRealtime,
                                  Stage::EncodeMpegVideo, Stage::EncodeAudio, Stage::EncodeSystem}));
    std::lock_guard lock(h.mutex);
    EXPECT_EQ(h.statuses, (std::vector<unsigned>{STATE_RUNNING, STATE_FINISHED}));
    EXPECT_EQ(h.endUsers, (std::vector<void*>{&h}));
}

// Gives nearly every setting a value of its own, so that a swapped pair shows up in some stage's
// arguments.
TEST_F(Pipeline, StagesGetThePartsOfTheConfigurationInTheirOrder) {
    ASSERT_EQ(top.SetConfig(2, 1, 625, 352, 144, 0x32595559, 1500000, 192000, 44100, 0, 5, 1, 7, 1, 0), 1u);
    top.SetFilenames("/tmp/out.mpg", nullptr);
    ASSERT_EQ(top.StartLoop(), 1u);
    // The arguments are recorded while the start builds the chain, so no data is needed and the
    // run can be stopped at once.
    top.Stop();
    endState();
    using V = std::vector<uint64_t>;
    ASSERT_NE(callOf(Stage::InputVideo), nullptr);
    // The height of 144 arrives here and at the motion stage as 288. The last value is the
    // macroblock size, 16 for normal coding.
    EXPECT_EQ(callOf(Stage::InputVideo)->args, (V{1, 352, 288, 0x32595559, 16}));
    EXPECT_EQ(callOf(Stage::RealtimeGOP)->args, (V{3, 12, 12, 1}));
    EXPECT_EQ(callOf(Stage::MotionRealtime)->args, (V{352, 288, 2, 1, 7}));
    EXPECT_EQ(
        callOf(Stage::EncodeMpegVideo)->args,
        (V{2, 1, 1, 0, 1500000, 0, 2, 3, 0, 0, 0, 8, 0, 0, 0, 0, 327680, 327679, 16384, 0, 311295, 3, 0, 5}));
    EXPECT_EQ(callOf(Stage::EncodeAudio)->args, (V{10, 0, 0, 0, 1}));
    EXPECT_EQ(callOf(Stage::EncodeSystem)->args, (V{2, 0, 0}));
    EXPECT_EQ(callOf(Stage::EncodeSystem)->path, "/tmp/out.mpg");
}

TEST_F(Pipeline, ReducedCodingAsksForTheSmallMacroblock) {
    ASSERT_EQ(configure(2, 1), 1u);
    ASSERT_EQ(top.StartLoop(), 1u);
    top.Stop();
    endState();
    EXPECT_TRUE(stages.lastReduced);
    EXPECT_EQ(callOf(Stage::InputVideo)->args.back(), 8u);
}

// The audio push includes an end mark, which must be ignored too: it may not end the video run.
TEST_F(Pipeline, VideoElementaryStreamLeavesTheAudioStagesIdle) {
    ASSERT_EQ(configure(2), 1u);
    top.SetFilenames("/tmp/v.m2v", nullptr);
    ASSERT_EQ(top.StartLoop(), 1u);
    pushAudio(2);  // no audio input in this run: ignored
    pushFrames(4);
    EXPECT_EQ(endState(), STATE_FINISHED);
    EXPECT_EQ(configured(), (std::vector<Stage>{Stage::InputVideo, Stage::RealtimeGOP, Stage::MotionRealtime,
                                                Stage::EncodeMpegVideo, Stage::WriteStream}));
    EXPECT_EQ(callOf(Stage::WriteStream)->path, "/tmp/v.m2v");
    EXPECT_EQ(stages.created, 8);  // all eight exist; the idle ones are deleted with the others
}

TEST_F(Pipeline, AudioElementaryStreamStartsOnlyTheAudioChain) {
    ASSERT_EQ(configure(3), 1u);
    ASSERT_EQ(top.StartLoop(), 1u);
    pushFrames(2);  // ignored
    pushAudio(4);
    EXPECT_EQ(endState(), STATE_FINISHED);
    EXPECT_EQ(configured(), (std::vector<Stage>{Stage::EncodeAudio, Stage::WriteStream}));
    EXPECT_EQ(callOf(Stage::EncodeAudio)->args[3], 0u);  // MPEG-2 carries a CRC
}

// The start reports failure by its result, but the end callback must come as well, and before the
// start returns. The host can therefore clean up in one place for both kinds of failure.
TEST_F(Pipeline, RefusedConfigurationFailsTheStartAfterTheEndCallback) {
    stages.behaviour[static_cast<int>(Stage::InputVideo)].refuseConfiguration = true;
    ASSERT_EQ(configure(1), 1u);
    EXPECT_EQ(top.StartLoop(), 0u);
    {
        std::lock_guard lock(h.mutex);  // already reported when the start returns
        EXPECT_EQ(h.ends, std::vector<int>{STATE_ERROR});
    }
    EXPECT_FALSE(top.IsRunning());
    EXPECT_EQ(top.State(), STATE_ERROR);
    EXPECT_EQ(top.Error(), ERROR_PROCESSING);
    EXPECT_EQ(top.ChildCount(), 0u);
    EXPECT_TRUE(boxes.contains("Invalid configuration."));
    // Every later step was still taken.
    EXPECT_EQ(configured().size(), 6u);
}

// A start that waits for the stage to become ready would hang here, as that signal does not come.
// The two second limit proves that the end of the stage is noticed too, rather than a long timeout
// running out.
TEST_F(Pipeline, StageEndingBeforeItIsReadyEndsTheStartPromptly) {
    stages.behaviour[static_cast<int>(Stage::EncodeAudio)].endBeforeReady = true;
    ASSERT_EQ(configure(3), 1u);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(top.StartLoop(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    std::lock_guard lock(h.mutex);
    EXPECT_EQ(h.ends, std::vector<int>{STATE_ERROR});
}

// The chain is checked as a whole before any stage is configured, so one stage that cannot be
// created leaves the call list empty.
TEST_F(Pipeline, AllocationFailureStartsNothing) {
    stages.failAllocation[static_cast<int>(Stage::EncodeSystem)] = true;
    ASSERT_EQ(configure(1), 1u);
    EXPECT_EQ(top.StartLoop(), 0u);
    EXPECT_EQ(top.Error(), ERROR_MEMORY);
    EXPECT_TRUE(boxes.contains("Failed to create all modules."));
    EXPECT_TRUE(configured().empty());
    std::lock_guard lock(h.mutex);
    EXPECT_EQ(h.ends, std::vector<int>{STATE_ERROR});
}

TEST_F(Pipeline, StageFailingMidRunStopsEveryStage) {
    stages.behaviour[static_cast<int>(Stage::MotionRealtime)].failAfterBlocks = 2;
    ASSERT_EQ(configure(1), 1u);
    ASSERT_EQ(top.StartLoop(), 1u);
    // Six frames exceed the two after which the motion stage fails. Without an end mark, the end
    // of the run can come only from that failure.
    pushFrames(6, /*withEnd=*/false);  // the failed chain must not keep the host waiting
    EXPECT_EQ(endState(), STATE_ERROR);
    EXPECT_EQ(top.Error(), ERROR_PROCESSING);
    pushFrames(2);  // after the run: dropped
    pushAudio(2);
}

TEST_F(Pipeline, StopEndsTheRunInState4) {
    ASSERT_EQ(configure(1), 1u);
    ASSERT_EQ(top.StartLoop(), 1u);
    pushFrames(3, false);
    top.Stop();
    EXPECT_EQ(endState(), STATE_STOPPED);
    EXPECT_EQ(top.Error(), ERROR_STOPPED);
    // The next run starts clean.
    {
        // endState() is satisfied by any recorded end, so the STATE_STOPPED of the first run has
        // to go before the second one starts.
        std::lock_guard lock(h.mutex);
        h.ends.clear();
    }
    ASSERT_EQ(top.StartLoop(), 1u);
    pushFrames(1);
    pushAudio(1);
    EXPECT_EQ(endState(), STATE_FINISHED);
    EXPECT_EQ(top.Error(), ERROR_NONE);
}

// Holds the start inside the set-up of one stage, stops the pipeline from this thread and then
// lets the set-up go on. The start still returns 1, and the stop shows in the final state and
// error instead.
TEST_F(Pipeline, StopDuringTheBuildEndsTheRunInState4) {
    std::atomic<bool> hold{true};
    stages.behaviour[static_cast<int>(Stage::EncodeMpegVideo)].holdSetUp = &hold;
    ASSERT_EQ(configure(1), 1u);
    // A value that StartLoop does not return, so a missing assignment would be noticed. It is read
    // only after the join.
    uint32_t started = 99;
    std::thread starter([&] { started = top.StartLoop(); });
    // A child count above zero shows that the build has begun; the short sleep after it gives the
    // build time to reach the held stage.
    while (top.ChildCount() == 0)
        platform::sleepMs(1);
    platform::sleepMs(10);
    top.Stop();
    hold = false;
    starter.join();
    EXPECT_EQ(started, 1u);
    EXPECT_EQ(endState(), STATE_STOPPED);
    EXPECT_EQ(top.Error(), ERROR_STOPPED);
}

// The refused start must neither disturb the active run nor report an end for it: the audio pushed
// afterwards still brings it to STATE_FINISHED.
TEST_F(Pipeline, SecondStartDuringARunIsRefusedAndTheRunGoesOn) {
    ASSERT_EQ(configure(3), 1u);
    ASSERT_EQ(top.StartLoop(), 1u);
    EXPECT_EQ(top.StartLoop(), 0u);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Realtime MPEG Encoder Module");
    EXPECT_EQ(boxes.boxes()[0].text, "The module is already running.");
    pushAudio(2);
    EXPECT_EQ(endState(), STATE_FINISHED);
}

// The fixture has registered &h for the end callback. Registering &other with the output callback
// replaces it for both, as there is one user value for the two.
TEST_F(Pipeline, LastCallbackUserValueGoesToBothCallbacks) {
    int other = 0;
    top.SetCallbackOnOutputData(onOutput, &other);
    ASSERT_EQ(configure(1), 1u);
    ASSERT_EQ(top.StartLoop(), 1u);
    pushFrames(2);
    pushAudio(1);
    EXPECT_EQ(endState(), STATE_FINISHED);
    std::lock_guard lock(h.mutex);
    EXPECT_EQ(h.endUsers, std::vector<void*>{&other});
    ASSERT_FALSE(h.outputUsers.empty());
    for (void* user : h.outputUsers)
        EXPECT_EQ(user, &other);
}

// No end mark is pushed, so the refusal of the first chunk is what ends the run.
TEST_F(Pipeline, RefusedOutputChunkEndsTheRunWithAnError) {
    h.outputResult = 0;
    top.SetCallbackOnOutputData(onOutput, &h);
    ASSERT_EQ(configure(1), 1u);
    ASSERT_EQ(top.StartLoop(), 1u);
    pushFrames(2, false);
    EXPECT_EQ(endState(), STATE_ERROR);
}

TEST_F(Pipeline, WithoutAcceptedConfigurationTheRunUsesStandardZero) {
    ASSERT_EQ(top.StartLoop(), 1u);  // the fakes accept anything; the real stages refuse standard 0
    top.Stop();
    endState();
    // The third argument of the motion stage is the standard.
    EXPECT_EQ(callOf(Stage::MotionRealtime)->args[2], 0u);
}

TEST_F(Pipeline, SpeedReportGoesToTheRunsLog) {
    // Replaces the clock, so that the reported time is exact: 3500 - 1000 = 2500 ms, printed as
    // 2.50 seconds, and 4 frames / 2.5 = 1.60 per second.
    std::atomic<uint32_t> tick{1000};
    platform::setTickSource([&] { return tick.load(); });
    testsupport::TempDir dir;
    const std::string log = dir.file("speed.log");
    ASSERT_EQ(configure(2), 1u);
    top.SetFilenames("/tmp/x.m2v", log.c_str());
    ASSERT_EQ(top.StartLoop(), 1u);
    uint8_t frame[16] = {}, dummy[1] = {};
    for (int i = 0; i < 4; ++i)
        top.PushVideoData(frame, sizeof frame, i);
    // A block of one byte counts as a dropped frame and not in the total, so the report has 4 and
    // 1 rather than 5.
    top.PushVideoData(dummy, 1, 4);
    // The clock must move before the end mark, since the run may finish and take its end time
    // right after that push.
    tick = 3500;
    top.PushVideoData(nullptr, 0, 0);
    EXPECT_EQ(endState(), STATE_FINISHED);
    // The source refers to the local tick, so it has to be removed before this function returns.
    platform::setTickSource({});
    EXPECT_EQ(readFile(log),
              "\r\nProcessing time:                 2.50 seconds\r\n"
              "Total number of frames:          4\r\n"
              "Number of dropped frames:        1\r\n"
              "Resulting performance:           1.60 frames per second\r\n\r\n");
    EXPECT_EQ(top.CodedPictures(), 0u);
    EXPECT_EQ(top.DroppedPictures(), 0u);
}

// A run with no pictures has no frame rate to work out, so the log must read as empty.
TEST_F(Pipeline, RunWithoutCodedPicturesWritesNoReport) {
    testsupport::TempDir dir;
    const std::string log = dir.file("empty.log");
    ASSERT_EQ(configure(2), 1u);
    top.SetFilenames("/tmp/x.m2v", log.c_str());
    ASSERT_EQ(top.StartLoop(), 1u);
    pushFrames(0);
    EXPECT_EQ(endState(), STATE_FINISHED);
    EXPECT_EQ(readFile(log), "");
}

// The monitor without its semaphore: reported, no end callback, the start does not hang.
class NoStatusSemaphore : public CRealtimeMpeg {
  public:
    using CRealtimeMpeg::CRealtimeMpeg;
    void dropSemaphore() { statusSemaphore.reset(); }
};

// Works without the fixture because it needs the derived class, and therefore sets and clears the
// host and the callbacks itself. The semaphore is dropped before the start, so the monitor fails
// before it creates a stage, as the count of 0 shows.
TEST(PipelineMonitor, MissingStatusSemaphoreEndsTheStartWithoutEndCallback) {
    platform::MessageRecorder boxes;
    Host h;
    host = &h;
    fake::Factory stages;
    NoStatusSemaphore top(stages);
    top.dropSemaphore();
    top.SetCallbackOnEnd(onEnd, &h);
    EXPECT_EQ(top.StartLoop(), 0u);
    top.StopAndWait();
    EXPECT_EQ(top.Error(), ERROR_SEMAPHORE);
    EXPECT_TRUE(boxes.contains("Failed to create semaphore for status monitor."));
    EXPECT_TRUE(h.ends.empty());
    EXPECT_EQ(stages.created, 0);
    CRealtimeMpeg::ClearCallbacks();
    host = nullptr;
}

// Odd cycles are stopped with one frame under way and even ones with none, so both kinds of stop
// are repeated on the same object.
TEST_F(Pipeline, TwoHundredStartStopCycles) {
    ASSERT_EQ(configure(1), 1u);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(top.StartLoop(), 1u) << "cycle " << i;
        if (i % 2) pushFrames(1, false);
        top.Stop();
        // ends is not cleared between cycles, so cycle i has to wait for i + 1 entries.
        ASSERT_TRUE(h.waitEnds(static_cast<size_t>(i + 1))) << "cycle " << i;
        // The callback alone is not enough: a start while the old run still counts as running
        // would be refused.
        ASSERT_TRUE(testsupport::pollFor([&] { return !top.IsRunning(); })) << "cycle " << i;
    }
    std::lock_guard lock(h.mutex);
    for (int state : h.ends)
        EXPECT_EQ(state, STATE_STOPPED);
}

// Two threads push without pause while the run is stopped and its stages are deleted. No
// expectation covers the pushes themselves; use of a deleted stage would show as a crash or a
// sanitizer report.
TEST_F(Pipeline, PushesRacingTheEndOfTheRunNeverTouchAFreedStage) {
    ASSERT_EQ(configure(1), 1u);
    testsupport::TempDir dir;
    top.SetFilenames("", dir.file("racing.log").c_str());
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(top.StartLoop(), 1u);
        std::atomic<bool> go{true};
        std::thread video([&] {
            uint8_t frame[16] = {};
            for (uint32_t n = 0; go; ++n)
                top.PushVideoData(frame, sizeof frame, n);
        });
        std::thread audio([&] {
            int16_t pcm[32] = {};
            while (go)
                top.PushAudioData(pcm, sizeof pcm);
        });
        platform::sleepMs(2);
        top.Stop();
        ASSERT_TRUE(h.waitEnds(static_cast<size_t>(round + 1)));
        // The threads are released only after the end callback, so that their pushes overlap the
        // whole end of the run and go on a little beyond it.
        go = false;
        video.join();
        audio.join();
        ASSERT_TRUE(testsupport::pollFor([&] { return !top.IsRunning(); }));
    }
}

}  // namespace
