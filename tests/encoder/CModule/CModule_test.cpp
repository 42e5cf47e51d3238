/*
 * Drives pipeline stages through their life: start, passing blocks on, end marker, stop, error and
 * destruction. PassStage supplies a small main loop that creates its input queue, signals that it
 * has started, then fetches blocks and forwards or frees them until an end marker, a failure or a
 * change of state ends it. The tests push blocks in from outside, let the loop end or stop it, and
 * then read the state and error code. A receiving stage is started before its sender, because its
 * input queue is created only inside its own loop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "CModule/CModule.h"
#include "clock/Clock.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/SemaphoreFaults.h"
#include "support/Waits.h"

using namespace quenmark;

namespace {

// A stage following the main-loop contract: passes every block on, optionally failing set-up.
class PassStage : public CModule {
  public:
    explicit PassStage(const char* name, bool failSetup = false, uint32_t capacity = 2)
        : CModule(name), failSetup_(failSetup), capacity_(capacity) {}

    // Counted on the stage's thread and read from the test's thread, hence atomic.
    std::atomic<int> processed{0};
    // Runs on the stage's thread for each data block, before the block is counted or passed on.
    // Set it before StartLoop, otherwise the assignment races with the loop.
    std::function<void()> onBlock;

  protected:
    void MainLoop() override {
        if (!inputFifo[0].Create(capacity_, 0)) {
            PrintError("Failed to create semaphores for the input data buffers.");
            Fail(ERROR_SEMAPHORE);
            return;
        }
        UpdateStatus(STATE_RUNNING);
        // This failure comes before SignalStarted, the case in which StartLoop has to return 0
        // instead of waiting on.
        if (failSetup_) {
            Fail(ERROR_PROCESSING);
            inputFifo[0].Close();
            return;
        }
        // Signalled only once the input queue exists, so a caller may push as soon as StartLoop
        // has returned 1.
        SignalStarted();
        while (State() == STATE_RUNNING) {
            void* data;
            uint32_t length;
            if (!FetchInputData(&data, &length, 0)) break;
            if (!data) {
                // The end marker is handed on before the state becomes finished; if that transmit
                // fails, the state it left is not overwritten.
                if (!nextStage || TransmitOutputData(nullptr, 0)) UpdateStatus(STATE_FINISHED);
                break;
            }
            if (onBlock) onBlock();
            ++processed;
            if (nextStage) {
                static_cast<void>(TransmitOutputData(data, length));  // a failure sets the state
            } else {
                std::free(data);
            }
        }
        // Frees blocks still queued and releases a producer waiting for room, which matters when
        // the loop ends before the end marker.
        inputFifo[0].Close();
    }

  private:
    bool failSetup_;
    uint32_t capacity_;
};

// The watching module: only its status semaphore matters here.
class Watcher : public CModule {
  public:
    // The count starts at 0, so what the test reads later comes from releases alone.
    Watcher() : CModule("Watcher") { statusSemaphore = platform::Semaphore::create(0, 1024); }
    platform::Semaphore& status() { return *statusSemaphore; }

  protected:
    void MainLoop() override {}
};

void* block(uint32_t n) {
    return std::calloc(1, n);
}

// Waits (bounded) for a module's loop to end by itself.
void waitEnded(CModule& m) {
    // A failed ASSERT returns from this helper only; the calling test goes on after a timeout.
    ASSERT_TRUE(testsupport::pollFor([&] { return !m.IsRunning(); }));
}

}  // namespace

TEST(CModule, BlocksFlowToTheEndAndEveryStageFinishes) {
    Watcher watcher;
    PassStage first("First"), last("Last");
    first.SetParent(&watcher);
    last.SetParent(&watcher);
    first.SetNextStage(&last, 0);
    ASSERT_EQ(last.StartLoop(), 1u);
    ASSERT_EQ(first.StartLoop(), 1u);
    // 50 blocks pass through queues that hold 2 each, so the pushes depend on both stages draining
    // their input.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(first.PushInputData(block(16), 16, 0));
    ASSERT_TRUE(first.PushInputData(nullptr, 0, 0));
    waitEnded(first);
    waitEnded(last);
    first.StopAndWait();
    last.StopAndWait();
    EXPECT_EQ(first.State(), STATE_FINISHED);
    EXPECT_EQ(last.State(), STATE_FINISHED);
    EXPECT_EQ(last.processed, 50);
    // States 1 and 2 and the end of the thread of each stage released the watcher.
    EXPECT_GE(watcher.status().count(), 6u);
}

TEST(CModule, SecondStartLoopWhileRunningIsRefused) {
    platform::MessageRecorder boxes;
    PassStage stage("Busy Stage");
    ASSERT_EQ(stage.StartLoop(), 1u);
    EXPECT_EQ(stage.StartLoop(), 0u);
    // The refusal must not disturb the first run, which still takes the end marker below and
    // finishes.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Busy Stage");
    EXPECT_EQ(boxes.boxes()[0].text, "The module is already running.");
    stage.PushInputData(nullptr, 0, 0);
    waitEnded(stage);
    EXPECT_EQ(stage.State(), STATE_FINISHED);
    // A finished module can run again.
    ASSERT_EQ(stage.StartLoop(), 1u);
    stage.StopAndWait();
    EXPECT_EQ(stage.State(), STATE_STOPPED);
}

TEST(CModule, LoopEndingBeforeItIsReadyMakesStartLoopReturnZeroPromptly) {
    PassStage failing("Failing", /*failSetup=*/true);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(failing.StartLoop(), 0u);
    // Catches a StartLoop that sits out a long wait for a start signal that never comes.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    failing.StopAndWait();
    EXPECT_EQ(failing.State(), STATE_ERROR);
    EXPECT_EQ(failing.Error(), ERROR_PROCESSING);
}

TEST(CModule, QueueCreationFailureIsErrorMinus9) {
    platform::MessageRecorder boxes;
    PassStage stage("Stage");
    // Armed after the stage is constructed, so that the failure falls into StartLoop.
    platform::SemaphoreFaults::failNextCreations(1);
    EXPECT_EQ(stage.StartLoop(), 0u);
    platform::SemaphoreFaults::reset();
    stage.StopAndWait();
    EXPECT_EQ(stage.Error(), ERROR_SEMAPHORE);
    EXPECT_EQ(stage.State(), STATE_ERROR);
    EXPECT_TRUE(boxes.contains("Failed to create semaphores for the input data buffers."));
}

TEST(CModule, StopEndsAWaitingStageInState4) {
    PassStage stage("Stage");
    ASSERT_EQ(stage.StartLoop(), 1u);
    stage.Stop();
    stage.StopAndWait();
    EXPECT_EQ(stage.State(), STATE_STOPPED);
    EXPECT_EQ(stage.Error(), ERROR_STOPPED);
}

TEST(CModule, TransmitIntoAnAbortedQueueIsAnErrorEvenDuringAStop) {
    platform::MessageRecorder boxes;
    PassStage sender("Sender"), receiver("Receiver");
    sender.SetNextStage(&receiver, 0);
    ASSERT_EQ(receiver.StartLoop(), 1u);
    // The sender stops itself just before handing on its block.
    sender.onBlock = [&] {
        // The block has already been fetched when both queues are aborted, so the loop still tries
        // to transmit it. That failure must leave the error state, not the stopped one.
        sender.Input(0).Abort();
        receiver.Input(0).Abort();
    };
    ASSERT_EQ(sender.StartLoop(), 1u);
    sender.PushInputData(block(8), 8, 0);
    waitEnded(sender);
    receiver.StopAndWait();
    EXPECT_EQ(sender.State(), STATE_ERROR);
    EXPECT_EQ(sender.Error(), ERROR_PROCESSING);
    EXPECT_TRUE(boxes.boxes().empty());  // an aborted queue fails quietly
}

TEST(CModule, BlockedProducerIsFreedWhenTheConsumerStops) {
    PassStage sender("Sender"), receiver("Receiver", false, 1);
    sender.SetNextStage(&receiver, 0);
    std::atomic<bool> hold{true};
    receiver.onBlock = [&] {
        while (hold)
            platform::sleepMs(1);
    };
    ASSERT_EQ(receiver.StartLoop(), 1u);
    ASSERT_EQ(sender.StartLoop(), 1u);
    // All five blocks find a place while the receiver is held: one in its hands, one in its queue
    // of 1, one in the sender's blocked transmit and two in the sender's queue. More pushes would
    // block the test itself.
    for (int i = 0; i < 5; ++i)
        sender.PushInputData(block(8), 8, 0);
    platform::sleepMs(30);
    // Stopping comes before the hold is lifted, so the receiver finds the stop when its callback
    // returns instead of taking further blocks.
    receiver.Stop();
    hold = false;
    receiver.StopAndWait();
    sender.Stop();
    sender.StopAndWait();
    EXPECT_EQ(receiver.State(), STATE_STOPPED);
    // The sender may end through its failed transmit or through Stop, depending on timing, so just
    // the end of running is checked.
    EXPECT_NE(sender.State(), STATE_RUNNING);
}

TEST(CModule, DeletingARunningModuleStopsAndJoinsIt) {
    ModulePtr stage(new PassStage("Stage"));
    ASSERT_EQ(stage->StartLoop(), 1u);
    stage->PushInputData(block(8), 8, 0);
    stage.reset();  // stop, join, then free (ASan/TSan check the order)
}

TEST(CModule, PrintErrorCutsLongTextsSafely) {
    platform::MessageRecorder boxes;
    PassStage stage("Stage");
    std::string longPath(600, 'x');
    stage.PrintError("Failed to open output file \"%s\".", longPath.c_str());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // Uncut, the text would have 28 + 600 + 2 = 630 characters; the 259 kept include the words
    // before the path.
    EXPECT_EQ(boxes.boxes()[0].text.size(), 259u);
    EXPECT_EQ(boxes.boxes()[0].style,
              uint32_t(platform::MB_ICONWARNING | platform::MB_TOPMOST | platform::MB_SETFOREGROUND));
}
