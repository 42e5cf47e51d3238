/*
 * Feeds video frames and 16-bit stereo audio to the encoder library, one run per process at a
 * time, and passes the encoded chunks to the output. StartStreaming resets the state and starts
 * the library; ReceiveVideo then numbers, thins and pushes frames, while ReceiveAudio holds sound
 * back until the video has reached it. Drain marks the end of both streams and waits for the
 * library's end callback, which clears runActive_. videoLock_ and audioLock_ each serialize one
 * stream, and stateLock_ guards what the streams share with the callbacks; it is not held during
 * calls into the library or the output.
 */
#include "EncoderRun.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace ferrolite {

// The library gets a pointer to this context instead of the run, so a callback that comes after
// the run is destroyed finds a null run and does nothing. The lock is held for the whole callback.
struct EncoderRun::Context {
    std::mutex lock;
    EncoderRun* run = nullptr;  // null once the run is gone
};

namespace {

constexpr int kFinished = 2;
// 10000000 * 1001 / 30000 is 333666.67, rounded up.
constexpr int64_t kFramePeriod = 333667;  // 29.97 Hz in 100 ns
constexpr int64_t kSampleBytes = 4;       // 16-bit stereo
constexpr HRESULT VFW_E_TIMEOUT_HR = static_cast<HRESULT>(0x8004022Eu);

std::mutex& startLock() {  // configure-and-start of every run in the process
    static std::mutex m;
    return m;
}
std::mutex& slotLock() {
    static std::mutex m;
    return m;
}
// The context the library's callbacks hold now; cleared by its end callback.
std::shared_ptr<void>& activeSlot() {
    static std::shared_ptr<void> slot;
    return slot;
}

}  // namespace

// The library's callbacks: the user value is the run's context.
namespace {
int onOutput(void* data, unsigned int length, void* user);
void onEnd(int state, void* user);
}  // namespace

EncoderRun::EncoderRun(CStreamEncoderFilter& filter, const EncoderLibrary& library, RunOutput& output,
                       RunBounds bounds, CpuLoadThread::OpenMeter meter)
    : filter_(filter), lib_(library), output_(output), bounds_(bounds), cpu_(std::move(meter)) {}

// The order matters: the library is stopped and given a bounded time to end, and only then is the
// run detached from its context. If the library outlasts the wait, its later callbacks see the
// null run.
EncoderRun::~EncoderRun() {
    cpu_.Stop();
    Stop(true);
    if (context_) {
        std::lock_guard lock(context_->lock);  // waits out a callback that runs now
        context_->run = nullptr;
    }
}

// Returns true at once when a run is already active, leaving its state untouched. Holding both
// stream locks keeps samples out until the run is fully set up or has failed.
bool EncoderRun::StartStreaming(const RunFormat& format) {
    std::scoped_lock streams(videoLock_, audioLock_);
    std::lock_guard serial(startLock());
    {
        std::lock_guard lock(stateLock_);
        if (runActive_) return true;
        drained_ = failed_ = stopping_ = false;
        outputBytes_ = 0;
        newAudio_ = stallReported_ = videoSeen_ = false;
        audioMediaTime_ = audioSinceVideoUs_ = 0;
        sampleRate_ = format.sampleRate;
        videoFrontier_ = 0;
        videoStartKnown_ = false;
        videoStartTime_ = 0;
    }
    held_.clear();
    heldBytes_ = 0;
    pushedSamples_ = 0;
    audioStartPlaced_ = false;
    settings_ = filter_.ReadSettings();
    videoStarted_ = syncStarted_ = false;
    frameNumber_ = rawFrame_ = lastPushedFrame_ = pushedFrames_ = 0;
    firstVideoTime_ = previousVideoTime_ = mediaBase_ = 0;
    audioDifference_ = syncBaseline_ = syncCorrection_ = 0;
    // The interval is the number of frames per pushed frame: a rate of 15 gives 2, a rate of 10
    // gives 3. A rate of 0 counts as 1, and one above 30 would divide to 0, so it is raised to 1
    // below.
    skipInterval_ = settings_.frameRate ? 30 / settings_.frameRate : 1;
    if (skipInterval_ < 1) skipInterval_ = 1;
    frameRateMax_ = frameRateMin_ = settings_.frameRate;
    // Every stream start samples the load, also after a pause.
    cpu_.ResetStatistics();
    cpu_.Start(settings_.cpuCheckWatchTime, settings_.cpuCheckTime);
    CpuLoadThread::EncoderPaused() = false;

    {
        std::lock_guard slot(slotLock());
        // The slot stays filled until the library's end callback empties it, so a run that was
        // destroyed without ending still blocks a new one here.
        if (activeSlot()) {
            fail(E_UNEXPECTED, "another encoder run is active in this process");
            return false;
        }
    }
    // A run that just ended keeps the library busy until its thread is gone.
    for (int waited = 0; lib_.running() && waited < bounds_.libraryIdleMs; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (lib_.running()) {
        fail(E_UNEXPECTED, "the encoder library is still running another run");
        return false;
    }
    const bool quality = settings_.mpegQuality != 0;
    // The video rate is kept in kbps and multiplied for the library: 4000 becomes 4000000.
    if (!lib_.setConfig(settings_.mpegType, 1, 525, format.width, format.height, format.fourcc,
                        settings_.videoBitRate * 1000, settings_.audioBitRate, format.sampleRate,
                        settings_.dct, 0, quality ? 2 : 0, quality ? 4 : 0, settings_.doubleLine,
                        settings_.fdct)) {
        fail(E_UNEXPECTED, "the encoder library refused the configuration");
        return false;
    }
    // Detaches the context of this object's previous run, so that a late callback from that run
    // can't change the state of the new one.
    if (context_) {
        std::lock_guard lock(context_->lock);
        context_->run = nullptr;
    }
    context_ = std::make_shared<Context>();
    context_->run = this;
    {
        std::lock_guard slot(slotLock());
        // The library holds only a raw pointer, so this shared reference keeps the context alive
        // even if the run is destroyed first. It must be in place before the callbacks are
        // registered.
        activeSlot() = context_;
    }
    lib_.setCallbackOnOutputData(onOutput, context_.get());
    lib_.setCallbackOnEnd(onEnd, context_.get());
    {
        std::lock_guard lock(stateLock_);
        // Set before the start call because the end callback may come before that call returns;
        // setting it afterwards would mark an ended run as active.
        runActive_ = true;
    }
    if (!lib_.start()) {
        {
            std::lock_guard lock(stateLock_);
            runActive_ = false;
        }
        {
            std::lock_guard slot(slotLock());
            // The end callback may have emptied the slot already, so it is cleared only while it
            // still holds this run's context.
            if (activeSlot() == context_) activeSlot().reset();
        }
        fail(E_UNEXPECTED, "the encoder library did not start");
        return false;
    }
    return true;
}

SampleResult EncoderRun::ReceiveVideo(const VideoSample& s) {
    std::lock_guard stream(videoLock_);
    {
        std::lock_guard lock(stateLock_);
        // A video buffer ends a stall even if it is dropped or refused below, and allows the next
        // stall to be reported.
        audioSinceVideoUs_ = 0;
        stallReported_ = false;
        videoSeen_ = true;
        if (failed_) return SampleResult::Failed;
        if (drained_) return SampleResult::Ended;
    }
    if (!lib_.running()) return SampleResult::NoRun;
    if (s.length == 0) return SampleResult::Dropped;
    // Numbering works on the number without the audio correction, which is added afterwards.
    if (s.hasTimes) {
        // The first timed sample becomes frame 1 and the origin for numbering after gaps.
        if (!videoStarted_ || rawFrame_ == 0) {
            firstVideoTime_ = s.start;
            rawFrame_ = 1;
        } else {
            const int64_t d = s.start - previousVideoTime_;
            // Up to two frame periods (2 * 333667), or a step back in time, counts as the next
            // frame, so jitter does not disturb the numbering.
            if (d < 0 || d <= 667334) {
                rawFrame_ += 1;
            } else {
                // After a longer gap the number comes from the time since the first frame: 1 s
                // gives 10000000 * 2997 / 1000000000 + 1 = 30. The result is used only if it is
                // higher than the last number; otherwise the number rises by one.
                const int64_t n = (s.start - firstVideoTime_) * 2997 / 1000000000 + 1;
                rawFrame_ = n > rawFrame_ ? n : rawFrame_ + 1;
            }
        }
        previousVideoTime_ = s.start;
    } else {
        // A sample without times does not advance the number here. With the previous time at 0,
        // the next timed sample is usually numbered from the first frame's time instead of by a
        // single step.
        previousVideoTime_ = 0;
    }
    if (s.hasMediaTime) {
        if (s.mediaStart == 0) return SampleResult::Dropped;
        // In this mode the media start replaces the number found from the times. The base makes
        // the first frame 1: a first media start of 500 gives base 499, and 503 then gives frame
        // 4.
        if (settings_.videoTimeStamp == 0) {
            if (!videoStarted_) mediaBase_ = s.mediaStart - 1;
            rawFrame_ = s.mediaStart - mediaBase_;
        }
    }
    videoStarted_ = true;
    frameNumber_ = rawFrame_;
    if (settings_.audioSync == 1) syncToAudio();
    if (!Active()) return SampleResult::Dropped;
    adaptToLoad();
    // Published before the frame may be skipped, so that audio keeps flowing while frames are
    // dropped to save load.
    publishVideo(s);
    // With an interval of 2 and frame 1 pushed last, frame 2 is dropped and frame 3 goes through.
    // Frame 1 passes whatever the interval is, so the run starts with its first picture.
    if (!(frameNumber_ - lastPushedFrame_ >= skipInterval_ || frameNumber_ == 1))
        return SampleResult::Dropped;
    // Catches a repeated frame 1, which the test above lets through; the numbers given to the
    // library only rise.
    if (frameNumber_ <= lastPushedFrame_) return SampleResult::Dropped;
    lastPushedFrame_ = frameNumber_;
    pushedFrames_ += 1;
    lib_.pushVideoData(const_cast<uint8_t*>(s.data), s.length, static_cast<uint32_t>(frameNumber_));
    return SampleResult::Taken;
}

void EncoderRun::publishVideo(const VideoSample& s) {
    std::lock_guard lock(stateLock_);
    // The audio sync correction can lower the frame number, but the frontier does not go back,
    // since audio up to it may already have been handed over.
    videoFrontier_ = std::max(videoFrontier_, frameNumber_);
    // Taken once, before any frame is pushed, by counting back to frame 1: frame 3 at 1000000 puts
    // the start at 1000000 - 2 * 333667 = 332666.
    if (lastPushedFrame_ == 0 && s.hasTimes && !videoStartKnown_) {
        videoStartKnown_ = true;
        videoStartTime_ = s.start - (frameNumber_ - 1) * kFramePeriod;
    }
}

// The library's video starts with frame 1 at its audio's first sample and runs at 29.97 Hz.
int64_t EncoderRun::samplesFor(int64_t frames) const {
    // Multiplies before dividing to keep the fraction: 30 frames at 48000 Hz are 48048 samples,
    // while one frame rounds down to 1601.
    return frames * int64_t{sampleRate_} * 1001 / 30000;
}

// The audio's first sample goes to frame 1's running time: earlier audio is cut, a late start is
// filled with silence (at most a stall's length).
void EncoderRun::placeAudioStart() {
    bool known;
    int64_t startTime;
    {
        std::lock_guard lock(stateLock_);
        known = videoStartKnown_;
        startTime = videoStartTime_;
    }
    // Set before the checks, so placement is tried once per run even if the video start or the
    // audio times are unknown; the audio then stays where it is.
    audioStartPlaced_ = true;
    if (!known || held_.empty() || !held_.front().hasTimes || sampleRate_ == 0) return;
    const int64_t rate = sampleRate_;
    while (!held_.empty() && held_.front().hasTimes) {
        HeldAudio& h = held_.front();
        const auto frames = static_cast<int64_t>(h.pcm.size() / kSampleBytes);
        // The number of samples by which this buffer begins before frame 1: 100 ms at 48000 Hz is
        // 4800. A buffer that lies wholly before the start is removed and the next one examined; a
        // partly early one loses only its front.
        const int64_t early = (startTime - h.start) * rate / 10000000;
        if (early <= 0) break;
        if (early >= frames) {
            heldBytes_ -= h.pcm.size();
            held_.pop_front();
            continue;
        }
        h.pcm.erase(h.pcm.begin(), h.pcm.begin() + static_cast<std::ptrdiff_t>(early * kSampleBytes));
        // heldBytes_ has to match the queue's contents at each step, because releaseAudio compares
        // it with the hold limit.
        heldBytes_ -= static_cast<size_t>(early * kSampleBytes);
        h.start = startTime;
        break;
    }
    if (held_.empty() || !held_.front().hasTimes) return;
    // Cutting leaves this at zero or below, so silence is added only for audio that begins after
    // the video. The cap keeps a wrong time from creating a huge buffer.
    const int64_t late = std::min<int64_t>((held_.front().start - startTime) * rate / 10000000,
                                           bounds_.audioStallUs * rate / 1000000);
    if (late <= 0) return;
    HeldAudio silence;
    silence.pcm.assign(static_cast<size_t>(late * kSampleBytes), 0);
    heldBytes_ += silence.pcm.size();
    held_.push_front(std::move(silence));
}

// Hands over the held audio the video has reached; when draining, exactly `endSamples` in all
// (the video's end) and the rest is let go.
void EncoderRun::releaseAudio(bool draining, int64_t endSamples) {
    // The caller holds audioLock_. Video arrival only moves the frontier; held audio leaves the
    // queue on the next audio buffer or at the drain.
    int64_t frontier;
    {
        std::lock_guard lock(stateLock_);
        frontier = videoFrontier_;
    }
    if (!audioStartPlaced_ && frontier > 0) placeAudioStart();
    const int64_t limit = draining ? endSamples : samplesFor(frontier);
    // Multiplying by the sample size last keeps the limit a whole number of samples.
    const auto cap = static_cast<size_t>(bounds_.audioHoldUs * int64_t{sampleRate_} / 1000000 * kSampleBytes);
    while (!held_.empty()) {
        HeldAudio& h = held_.front();
        auto frames = static_cast<int64_t>(h.pcm.size() / kSampleBytes);
        if (draining) {
            if (pushedSamples_ >= limit) break;
            // Trims the last buffer to the video's end: with a limit of 48048, 48000 samples
            // pushed and 480 in the buffer, 48 go out.
            frames = std::min(frames, limit - pushedSamples_);
        } else if (heldBytes_ <= cap && (frontier == 0 || pushedSamples_ + frames > limit)) {
            break;  // the video has not got there yet
        }
        audioStartPlaced_ = true;  // what is handed over can no longer move
        // The buffer is freed a few lines below, so this pointer is valid only during the call.
        if (frames > 0) lib_.pushAudioData(h.pcm.data(), static_cast<unsigned>(frames * kSampleBytes));
        pushedSamples_ += frames;
        heldBytes_ -= h.pcm.size();
        held_.pop_front();
    }
    if (draining) {
        held_.clear();
        heldBytes_ = 0;
    }
}

void EncoderRun::syncToAudio() {
    bool fresh;
    int64_t audioTime;
    uint32_t rate;
    {
        std::lock_guard lock(stateLock_);
        fresh = newAudio_;
        newAudio_ = false;
        audioTime = audioMediaTime_;
        rate = sampleRate_;
    }
    if (fresh && rate != 0) {
        // Converts the audio position in samples to a frame count: 48000 samples at 48000 Hz give
        // 29 after rounding down.
        const int64_t expected = audioTime * 2997 / (int64_t{rate} * 100);
        audioDifference_ = expected - rawFrame_;
        // The first difference is the baseline, so a constant offset between the two streams is
        // not treated as drift.
        if (!syncStarted_) {
            syncCorrection_ = 0;
            syncBaseline_ = audioDifference_;
            syncStarted_ = true;
        }
    }
    if (!syncStarted_) return;
    const auto drift = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(audioDifference_ - syncBaseline_ - syncCorrection_)));
    // The correction changes only when the drift exceeds the threshold, and then takes up all of
    // it. With baseline 2, difference 7 and threshold 3, the drift is 5 and the correction becomes
    // 5; the next drift is measured from there.
    if (std::abs(int64_t{drift}) > int64_t{settings_.audioSyncOverFrame})
        syncCorrection_ = audioDifference_ - syncBaseline_;
    // Applied to each frame once sync has started, including those that come without new audio.
    frameNumber_ = rawFrame_ + syncCorrection_;
}

void EncoderRun::adaptToLoad() {
    // Each published average is taken once, so the interval moves by at most one step per average
    // in either direction.
    const std::optional<uint32_t> load = cpu_.TakeLoad();
    if (!load) return;
    if (*load > settings_.cpuMaxUsage && skipInterval_ < 30) {
        // The rate after the step must stay within the configured limit: from interval 2 the next
        // is 3, or 10 frames per second, refused if the minimum is 15.
        const int64_t r = 30 / (skipInterval_ + 1);
        if (r >= settings_.frameMinRate) {
            frameRateMin_ = std::min<uint32_t>(frameRateMin_, static_cast<uint32_t>(r));
            skipInterval_ += 1;
        }
    }
    if (*load < settings_.cpuMinUsage && skipInterval_ > 1) {
        // The reverse step: from interval 3 to 2 raises the rate to 15, allowed if the maximum is
        // at least that.
        const int64_t r = 30 / (skipInterval_ - 1);
        if (r <= settings_.frameMaxRate) {
            frameRateMax_ = std::max<uint32_t>(frameRateMax_, static_cast<uint32_t>(r));
            skipInterval_ -= 1;
        }
    }
}

SampleResult EncoderRun::ReceiveAudio(const AudioSample& a) {
    std::lock_guard stream(audioLock_);
    bool report = false;
    {
        std::lock_guard lock(stateLock_);
        if (failed_) return SampleResult::Failed;
        if (drained_) return SampleResult::Ended;
        if (a.length != 0) {
            newAudio_ = true;
            if (a.hasMediaTime) audioMediaTime_ = a.mediaStart;
        }
        // Capture delivers audio in short buffers: count audio time, not buffers, since the last
        // video buffer, and only once video has begun. A stall is reported but its audio is
        // kept: the video's numbering codes the stalled time as repeats when it comes back, and
        // sound dropped here would leave the sound ahead of the picture from then on.
        if (runActive_ && videoSeen_ && sampleRate_ != 0) {
            // Four bytes make one sample: 1920 bytes at 48000 Hz are 10000 microseconds.
            audioSinceVideoUs_ += int64_t{a.length} * 1000000 / (int64_t{sampleRate_} * 4);
            report = audioSinceVideoUs_ > bounds_.audioStallUs && !stallReported_;
            if (report) stallReported_ = true;
        }
    }
    if (report) output_.Report(E_UNEXPECTED, "no video for over a second");
    if (!lib_.running()) return SampleResult::NoRun;
    if (a.length == 0 || !Active()) return SampleResult::Dropped;
    HeldAudio h;
    // Cuts a trailing partial sample, so 1923 bytes are kept as 1920; otherwise all later audio
    // would be shifted within its samples.
    h.pcm.assign(a.data, a.data + a.length / kSampleBytes * kSampleBytes);
    h.hasTimes = a.hasTimes;
    h.start = a.start;
    heldBytes_ += h.pcm.size();
    held_.push_back(std::move(h));
    releaseAudio(false);
    return SampleResult::Taken;
}

bool EncoderRun::Drain() {
    std::scoped_lock streams(videoLock_, audioLock_);
    std::unique_lock lock(stateLock_);
    // A repeated drain does not feed the library again; it gives the outcome known so far.
    if (drained_) return !failed_;
    drained_ = true;
    if (!runActive_) return false;
    lock.unlock();
    // The audio ends with the last frame handed over.
    releaseAudio(true, samplesFor(lastPushedFrame_));
    // Null data with length 0 marks the end of each stream. Held audio has to be released before
    // this.
    lib_.pushVideoData(nullptr, 0, static_cast<uint32_t>(frameNumber_));
    lib_.pushAudioData(nullptr, 0);
    lock.lock();
    if (!waitForEnd(lock, bounds_.endWaitMs)) {
        // Set before the library is stopped, so the end this causes, or a chunk refused during the
        // flush, is not taken for another failure.
        stopping_ = true;
        lock.unlock();
        fail(VFW_E_TIMEOUT_HR, "the encoder library did not end the run in time");
        lib_.stop();
        lock.lock();
        waitForEnd(lock, bounds_.stopWaitMs);
    }
    // Also false if the output refused a chunk or the library ended with an unexpected state, not
    // just after a timeout.
    const bool finished = !failed_;
    lock.unlock();
    CpuLoadThread::EncoderPaused() = true;
    EncoderRunStatistics run;
    run.frameNumber = frameNumber_;
    run.pushedFrames = pushedFrames_;
    run.firstVideoTime = firstVideoTime_;
    // Stored files compare with earlier runs: the length keeps its old rule, even when a last frame
    // without times reset the previous time to 0 (statistics only).
    run.previousVideoTime = previousVideoTime_;
    run.frameRateMax = frameRateMax_;
    run.frameRateMin = frameRateMin_;
    const CpuStatistics cpu = cpu_.Statistics();
    run.cpuMax = cpu.max;
    run.cpuMin = cpu.min;
    run.cpuSum = cpu.sum;
    run.cpuCount = cpu.count;
    filter_.WriteStatistics(run);
    return finished;
}

// Without wait this only asks the library to stop, and runActive_ stays set until the end
// callback. It takes no stream lock, so it can interrupt a drain that is waiting.
void EncoderRun::Stop(bool wait) {
    std::unique_lock lock(stateLock_);
    if (!runActive_) return;
    stopping_ = true;
    lock.unlock();
    // Called without stateLock_, because the callbacks need that lock to finish the run.
    lib_.stop();
    if (!wait) return;
    lock.lock();
    if (!waitForEnd(lock, bounds_.stopWaitMs)) {
        lock.unlock();
        fail(VFW_E_TIMEOUT_HR, "the encoder library did not stop in time");
    }
}

void EncoderRun::Reset() {
    std::lock_guard lock(stateLock_);
    // Does nothing during an active run, whose flags are still in use by the callbacks.
    if (runActive_) return;
    drained_ = failed_ = stopping_ = false;
}

bool EncoderRun::Active() const {
    std::lock_guard lock(stateLock_);
    return runActive_;
}

int64_t EncoderRun::SkipInterval() const {
    // Waits for a video sample in progress, since videoLock_ guards the value; the cast is needed
    // because the method is const.
    std::lock_guard stream(const_cast<std::mutex&>(videoLock_));
    return skipInterval_;
}

int64_t EncoderRun::SyncCorrection() const {
    std::lock_guard stream(const_cast<std::mutex&>(videoLock_));
    return syncCorrection_;
}

int64_t EncoderRun::FrameNumber() const {
    std::lock_guard stream(const_cast<std::mutex&>(videoLock_));
    return frameNumber_;
}

int EncoderRun::OnEncoderOutput(void* data, unsigned int length) {
    if (!data) return 1;
    uint64_t offset;
    bool stopping;
    {
        std::lock_guard lock(stateLock_);
        offset = outputBytes_;
        stopping = stopping_;
    }
    // Delivered without stateLock_, so a slow output does not block the streams' state. The offset
    // counts the bytes delivered before this chunk: chunks of 100 and 50 bytes get 0 and 100.
    if (!output_.Deliver(static_cast<const uint8_t*>(data), length, offset)) {
        if (stopping) return 1;  // a stop's flush: the rest is let go
        fail(E_UNEXPECTED, "an encoded chunk could not be sent downstream");
        return 0;
    }
    std::lock_guard lock(stateLock_);
    outputBytes_ += length;
    return 1;
}

void EncoderRun::OnEncoderEnd(int state) {
    bool report;
    {
        std::lock_guard lock(stateLock_);
        report = state != kFinished && !stopping_;
    }
    // Failure is recorded before runActive_ is cleared, so a drain woken by the end already sees
    // it.
    if (report) fail(E_UNEXPECTED, "the encoder library ended the run with state " + std::to_string(state));
    std::lock_guard lock(stateLock_);
    runActive_ = false;
    ended_.notify_all();
}

void EncoderRun::fail(HRESULT hr, const std::string& text) {
    {
        std::lock_guard lock(stateLock_);
        // Only the first failure since the last start or reset reaches the output. Callers must
        // not hold stateLock_, which is not recursive.
        if (failed_) return;
        failed_ = true;
    }
    output_.Fail(hr, text);
}

// The caller passes stateLock_ locked; the wait releases it so the end callback can get in, and
// holds it again on return. False means the time ran out; a run that has already ended returns
// true at once.
bool EncoderRun::waitForEnd(std::unique_lock<std::mutex>& lock, int ms) {
    return ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !runActive_; });
}

namespace {

int onOutput(void* data, unsigned int length, void* user) {
    auto* context = static_cast<EncoderRun::Context*>(user);
    // Held through the delivery as well, so the run must not be destroyed from inside the output's
    // Deliver: its destructor takes this same lock.
    std::lock_guard lock(context->lock);
    return context->run ? context->run->OnEncoderOutput(data, length) : 1;
}

void onEnd(int state, void* user) {
    auto* context = static_cast<EncoderRun::Context*>(user);
    std::shared_ptr<void> keep;  // the context outlives this call
    {
        std::lock_guard slot(slotLock());
        // Emptying the slot lets the next run start. The reference is declared before the
        // context's lock below, so it is dropped only after that lock is released.
        if (activeSlot().get() == context) keep = std::move(activeSlot());
    }
    std::lock_guard lock(context->lock);
    if (context->run) context->run->OnEncoderEnd(state);
}

}  // namespace

}  // namespace ferrolite
