/*
 * Stands in for the coders with stages that count each block and hand it on unchanged, so a test
 * can watch how a pipeline is created, configured, run and ended. The factory gives each new stage
 * a copy of the behaviour set for it and records the Configure calls with their arguments. A
 * running stage reads its input queues one after the other, sends the blocks to the next stage or
 * the output function, and ends on the null end mark. Behaviour must be set before Create, except
 * refuseConfiguration, which is read from the factory at the Configure call.
 */
#pragma once
// Small stages that follow the main-loop contract, and a factory that builds the pipeline from
// them, so that the top object's build, monitor and end can be driven without the coders.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "CControlModule/CControlModule.h"
#include "CModule/CModule.h"
#include "CRealtimeMpeg/StageFactory.h"
#include "clock/Clock.h"

using namespace quenmark;

namespace fake {

struct Behaviour {
    bool refuseConfiguration = false;
    bool endBeforeReady = false;
    // With 3, three blocks pass and the fourth fails; with 0 the first one fails. The end mark is
    // not counted, so a run of exactly three blocks still finishes.
    int failAfterBlocks = -1;                // -1 never
    // A pointer, so the stage's copy shares the flag with the test, which can release a stage that
    // is already waiting. The flag must outlive the stage.
    std::atomic<bool>* holdSetUp = nullptr;  // set-up waits while it is true
};

// Inside this namespace the plain name Stage means this class, so the enumeration of the library
// has to be written ::Stage.
class Stage : public CModule {
  public:
    Stage(::Stage which, const Behaviour& b, uint32_t inputs)
        : CModule(nameOf(which)), behaviour_(b), inputs_(inputs), which_(which) {}

    // The enumeration value is the index, so the names must stay in the order of the enumeration.
    static const char* nameOf(::Stage s) {
        static const char* names[] = {"Video Input Module",
                                      "Realtime GOP Reordering Module",
                                      "Real-time Motion Estimation Module",
                                      "MPEG Video Encoder Module",
                                      "PCM Audio Reordering Module",
                                      "MPEG Audio Encoder Module",
                                      "MPEG System Encoder Module",
                                      "Stream Output Module"};
        return names[static_cast<uint32_t>(s)];
    }

    OutputFunction output = nullptr;
    void* outputUser = nullptr;
    // Atomic, so that a test can read it while the main loop counts.
    std::atomic<int> blocks{0};
    std::atomic<bool> started{false};

  protected:
    // The queues are created before SignalStarted, so they exist by the time the stage reports
    // ready.
    void MainLoop() override {
        started = true;
        // Unbounded queues for the two-input end stage, so that neither producer waits on the other.
        const uint32_t capacity = inputs_ == 2 ? 0 : 2;
        for (uint32_t i = 0; i < inputs_; ++i) {
            // The audio input copies what the host pushes, as the real one does.
            if (!inputFifo[i].Create(capacity, which_ == ::Stage::ReorderAudio ? 1 : 0)) {
                PrintError("Failed to create semaphores for the input data buffers.");
                Fail(ERROR_SEMAPHORE);
                return;
            }
        }
        UpdateStatus(STATE_RUNNING);
        // State() is not looked at here, so a stage told to stop stays in this wait until the flag
        // is cleared.
        while (behaviour_.holdSetUp && *behaviour_.holdSetUp)
            platform::sleepMs(1);
        if (behaviour_.endBeforeReady) {
            Fail(ERROR_PROCESSING);
            closeInputs();
            return;
        }
        SignalStarted();
        // Input 1 is not read until input 0 has delivered its end mark. With a bounded queue the
        // producer of input 1 would meanwhile fill it and wait.
        uint32_t input = 0;
        while (State() == STATE_RUNNING) {
            void* data;
            uint32_t length;
            if (!FetchInputData(&data, &length, input)) break;
            if (!data) {
                // With two inputs the first end mark moves input from 0 to 1 and the loop goes on;
                // the second makes it 2 and ends the run. With one input the first mark ends it.
                if (++input < inputs_) continue;
                // The state becomes finished only if the end mark could be handed on, or if there
                // is no next stage.
                if (!nextStage || TransmitOutputData(nullptr, 0)) UpdateStatus(STATE_FINISHED);
                break;
            }
            if (behaviour_.failAfterBlocks >= 0 && blocks >= behaviour_.failAfterBlocks) {
                std::free(data);
                Fail(ERROR_PROCESSING);
                break;
            }
            ++blocks;
            // The video coder's fake counts a one-byte block as a dummy picture.
            if (which_ == ::Stage::EncodeMpegVideo) {
                if (auto* top = dynamic_cast<CControlModule*>(parent)) {
                    if (length == 1)
                        top->CountDroppedPicture();
                    else
                        top->CountCodedPicture();
                }
            }
            if (nextStage) {
                // The block goes along with the call and is not freed here, whatever the result.
                if (!TransmitOutputData(data, length)) break;
            } else {
                // The block is freed right after this call, so an output function must copy what
                // it wants to keep.
                if (output && !output(data, length, outputUser)) {
                    std::free(data);
                    Fail(ERROR_PROCESSING);
                    break;
                }
                std::free(data);
            }
        }
        // Every break of the loop leads here, so the queues are closed after a finish, a failure
        // or a stop.
        closeInputs();
    }

  private:
    void closeInputs() {
        for (uint32_t i = 0; i < inputs_; ++i)
            inputFifo[i].Close();
    }

    Behaviour behaviour_;
    uint32_t inputs_;
    ::Stage which_;
};

// One call of a Configure* method: the stage and its arguments in order.
struct Call {
    ::Stage stage;
    std::vector<uint64_t> args;
    // Empty both for a call without a path and for a null path.
    std::string path;
};

class Factory : public StageFactory {
  public:
    // Indexed by the numeric value of the stage, like failAllocation.
    Behaviour behaviour[kStageCount];
    bool failAllocation[kStageCount] = {};
    std::atomic<int> created{0};
    // Holds the flag of the latest Create call, even one that returned null.
    std::atomic<bool> lastReduced{false};

    // Returns a copy made under the lock, so a test can look through it while more calls are
    // recorded.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    CModule* Create(::Stage s, bool reduced) override {
        const auto i = static_cast<uint32_t>(s);
        lastReduced = reduced;
        if (failAllocation[i]) return nullptr;
        ++created;
        return new (std::nothrow) Stage(s, behaviour[i], s == ::Stage::EncodeSystem ? 2 : 1);
    }

    uint32_t ConfigureInputVideo(CModule& m, uint32_t doubleLine, uint32_t w, uint32_t h, uint32_t fourcc,
                                 uint32_t mb) override {
        return record(m, ::Stage::InputVideo, {doubleLine, w, h, fourcc, mb});
    }
    uint32_t ConfigureGOP(CModule& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
        return record(m, ::Stage::RealtimeGOP, {a, b, c, d});
    }
    uint32_t ConfigureMotion(CModule& m, uint32_t w, uint32_t h, uint32_t std, uint32_t method,
                             uint32_t param) override {
        return record(m, ::Stage::MotionRealtime, {w, h, std, method, param});
    }
    // The settings are flattened in this fixed order, and tests find them by position: bitRate is
    // args[4], vbvBufferSize args[16] and fixedQuantiser args[23]. A new field in the middle would
    // shift those behind it.
    uint32_t ConfigureVideoEncoder(CModule& m, const VideoEncoderSettings& v) override {
        return record(
            m, ::Stage::EncodeMpegVideo,
            {v.mpegStandard,   v.progressiveSequence,  v.progressiveFrame,        v.topFieldFirst,
             v.bitRate,        v.upperBitRate,         v.aspectRatioCode,         v.frameRateCode,
             v.dropFrameFlag,  v.mpeg1PictureOption1,  v.mpeg1PictureOption2,     v.intraDcPrecision,
             v.intraVlcFormat, v.intraMatrixSelection, v.nonIntraMatrixSelection, v.qScaleType,
             v.vbvBufferSize,  v.vbvLowWaterMark,      v.vbvHighWaterMark,        v.vbvTarget,
             v.vbvStartValue,  v.lookAheadPictures,    v.alternateScan,           v.fixedQuantiser});
    }
    uint32_t ConfigureAudioEncoder(CModule& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                   uint32_t e) override {
        return record(m, ::Stage::EncodeAudio, {a, b, c, d, e});
    }
    // The cast holds because Create builds nothing but fake stages. This call is not recorded.
    void SetSystemOutput(CModule& m, uint32_t, OutputFunction f, void* user) override {
        auto& stage = static_cast<Stage&>(m);
        stage.output = f;
        stage.outputUser = user;
    }
    uint32_t ConfigureSystem(CModule& m, const char* path, uint32_t std, uint32_t vcd,
                             uint32_t nul) override {
        return record(m, ::Stage::EncodeSystem, {std, vcd, nul}, path);
    }
    uint32_t ConfigureWriteStream(CModule& m, const char* path, uint32_t pass) override {
        return record(m, ::Stage::WriteStream, {pass}, path);
    }
    // A null frame is the end mark. Other frames are copied with malloc, because the stage
    // releases its blocks with free and the host keeps its own buffer.
    uint32_t PushVideo(CModule& m, void* frame, uint32_t length, uint32_t) override {
        if (!frame) return m.PushInputData(nullptr, 0, 0);
        void* copy = std::malloc(length);
        if (!copy) return 0;
        std::memcpy(copy, frame, length);
        return m.PushInputData(copy, length, 0);
    }

  private:
    // A refused call is recorded too, so the list shows where a start broke off. The lock is
    // released before PrintError, which therefore runs without the mutex held.
    uint32_t record(CModule& m, ::Stage s, std::vector<uint64_t> args, const char* path = nullptr) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({s, std::move(args), path ? path : ""});
        }
        if (behaviour[static_cast<uint32_t>(s)].refuseConfiguration) {
            m.PrintError("Invalid configuration.");
            return 0;
        }
        return 1;
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace fake
