#pragma once
// One encoding run of the stream encoder over the encoder library: configure and start, number
// and hand over video frames, hand over PCM, wrap each output chunk, drain at end of stream, stop.
// Free of GStreamer: the element gives samples in and takes chunks and failures out.
//
// The library's callbacks and their user value are library-wide, so configure-and-start is
// serialised across every run of the process and a second run is refused while one is active.
// The callbacks reach the run through a context that lives until the run's end callback has
// returned, and that the run detaches itself from when it is destroyed, so a late end callback
// never calls a freed run.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CStreamEncoderFilter.h"
#include "CpuLoadThread.h"
#include "EncoderLibrary.h"

namespace ferrolite {

// What the element does with a run's output and failures; called from the library's threads.
class RunOutput {
  public:
    virtual ~RunOutput() = default;
    // Sends one chunk downstream at byte position `offset`; false when it could not be sent.
    virtual bool Deliver(const uint8_t* data, uint32_t length, uint64_t offset) = 0;
    // One per run: the first failure (the element posts it as an error with the HRESULT).
    virtual void Fail(HRESULT hr, const std::string& text) = 0;
    // An error that leaves the run going (one per audio stall); posted like a failure.
    virtual void Report(HRESULT hr, const std::string& text) { Fail(hr, text); }
};

struct RunFormat {
    uint32_t width = 0, height = 0;
    uint32_t fourcc = 0;  // 0 RGB (bottom-up rows), else the four characters
    uint32_t sampleRate = 0;
};

struct VideoSample {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    bool hasTimes = false;
    int64_t start = 0;  // running time, 100 ns
    bool hasMediaTime = false;
    int64_t mediaStart = 0;  // frame number of the source
};

struct AudioSample {
    const uint8_t* data = nullptr;
    uint32_t length = 0;  // bytes of 16-bit stereo
    bool hasMediaTime = false;
    int64_t mediaStart = 0;  // sample position of the source
    bool hasTimes = false;
    int64_t start = 0;  // running time, 100 ns
};

struct RunBounds {
    int endWaitMs = 8000;            // the drain's wait for the end callback
    int stopWaitMs = 5000;           // a stop's wait
    int libraryIdleMs = 2000;        // a finished run's library thread going away before the next start
    int64_t audioStallUs = 1000000;  // audio time without video after which a stall is reported
    int64_t audioHoldUs = 2000000;   // audio held back for video that lags behind it, at most
};

enum class SampleResult { Taken, Dropped, NoRun, Ended, Failed };

class EncoderRun {
  public:
    EncoderRun(CStreamEncoderFilter& filter, const EncoderLibrary& library, RunOutput& output,
               RunBounds bounds = {}, CpuLoadThread::OpenMeter meter = platform::OpenCpuLoadMeter);
    ~EncoderRun();
    EncoderRun(const EncoderRun&) = delete;
    EncoderRun& operator=(const EncoderRun&) = delete;

    // Configures and starts the library; false (failure reported) when refused.
    bool StartStreaming(const RunFormat& format);
    SampleResult ReceiveVideo(const VideoSample& sample);
    SampleResult ReceiveAudio(const AudioSample& sample);
    SampleResult ReceiveAudio(const uint8_t* data, uint32_t length) { return ReceiveAudio({data, length}); }
    // End of both library inputs, the wait for the end callback (bounded), the statistics. Runs
    // once per run; true when the run ended finished.
    bool Drain();
    // Ends an active run: waits for its end (bounded) when `wait`, else only requests it.
    void Stop(bool wait);
    // Forgets the run's end, so that the next start begins afresh.
    void Reset();

    bool Active() const;
    int64_t FrameNumber() const;
    int64_t SkipInterval() const;
    int64_t SyncCorrection() const;
    // The load sampler of this encoder (started at each stream start, stopped with the element).
    CpuLoadThread& LoadThread() { return cpu_; }

    // Called by the library's threads (through the context).
    int OnEncoderOutput(void* data, unsigned int length);
    void OnEncoderEnd(int state);

    struct Context;  // what the library's user value points at

  private:
    void fail(HRESULT hr, const std::string& text);
    bool waitForEnd(std::unique_lock<std::mutex>& lock, int ms);
    void adaptToLoad();
    void syncToAudio();
    void publishVideo(const VideoSample& s);
    void placeAudioStart();
    void releaseAudio(bool draining, int64_t endSamples = 0);
    int64_t samplesFor(int64_t frames) const;

    CStreamEncoderFilter& filter_;
    const EncoderLibrary lib_;
    RunOutput& output_;
    const RunBounds bounds_;
    std::shared_ptr<Context> context_;
    CpuLoadThread cpu_;

    std::mutex videoLock_, audioLock_;  // the two streams; taken in this order
    mutable std::mutex stateLock_;      // run flags and the output position; innermost
    std::condition_variable ended_;
    bool runActive_ = false;
    bool drained_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    uint64_t outputBytes_ = 0;
    // Audio as the video stream sees it.
    bool newAudio_ = false;
    int64_t audioMediaTime_ = 0;
    uint32_t sampleRate_ = 0;
    int64_t audioSinceVideoUs_ = 0;  // audio time since the last video buffer
    bool stallReported_ = false;
    bool videoSeen_ = false;  // a video buffer came in this run
    // The video as the audio stream sees it: the frames numbered so far and the running time of
    // frame 1, when known.
    int64_t videoFrontier_ = 0;
    bool videoStartKnown_ = false;
    int64_t videoStartTime_ = 0;

    // Audio waits here until the video has reached it, so that both streams cover the same time:
    // video that lags behind its audio (a full queue on a loaded machine) would otherwise leave
    // the audio running on past the video's end, and audio before the first frame would start
    // the audio early. Under audioLock_.
    struct HeldAudio {
        std::vector<uint8_t> pcm;
        bool hasTimes = false;
        int64_t start = 0;
    };
    std::deque<HeldAudio> held_;
    size_t heldBytes_ = 0;
    int64_t pushedSamples_ = 0;  // sample frames handed to the library in this run
    bool audioStartPlaced_ = false;

    // Video numbering (under videoLock_).
    EncoderSettingValues settings_;
    bool videoStarted_ = false;
    int64_t frameNumber_ = 0, lastPushedFrame_ = 0, skipInterval_ = 1, pushedFrames_ = 0;
    int64_t firstVideoTime_ = 0, previousVideoTime_ = 0, mediaBase_ = 0;
    int64_t rawFrame_ = 0;  // the frame number before the audio correction
    bool syncStarted_ = false;
    int64_t audioDifference_ = 0, syncBaseline_ = 0, syncCorrection_ = 0;
    uint32_t frameRateMax_ = 0, frameRateMin_ = 0;
};

}  // namespace ferrolite
