/*
 * Checks and stores the host's settings, then builds and starts a chain of stages from them for
 * each run. SetConfig fills the configuration, and CreateChildren links the stages, configures and
 * starts those the stream type needs, and publishes the input stages. Host pushes go through
 * AcquireInput and ReleaseInput, whose use count under inputLock_ lets DetachChildren wait until
 * no push is inside a stage. Callbacks sit in slots shared by the whole library, while their user
 * pointer belongs to the object. SetFilenames has to follow SetConfig, which empties both paths.
 */
#include "CRealtimeMpeg/CRealtimeMpeg.h"

#include <cstring>

#include "api/libraryOptions.h"
#include "systemCalls/textbuffer.h"

namespace quenmark {

namespace {

// The three library-wide callback slots; the top object's hooks call what is in them at the
// time of the call, so a host may change them between runs without touching the object.
std::atomic<QuenmarkCallbackOnEnd> endSlot{nullptr};
std::atomic<QuenmarkCallbackOnOutputData> outputSlot{nullptr};
std::atomic<QuenmarkCallbackOnStatus> statusSlot{nullptr};

void statusHook(uint32_t state) {
    // The slot is read once into a local, so a host that empties it between the test and the call
    // can't cause a call through null.
    if (auto callback = statusSlot.load()) callback(state);
}

// Returns 1 when the slot has been emptied after CreateChildren installed this hook.
int outputHook(void* data, unsigned int length, void* user) {
    auto callback = outputSlot.load();
    return callback ? callback(data, length, user) : 1;
}

}  // namespace

CRealtimeMpeg::CRealtimeMpeg(StageFactory& stages)
    : CControlModule("Realtime MPEG Encoder Module"),
      configuration(defaultConfiguration(2)),
      stages_(stages) {
    statusCallback = statusHook;
    configuration.video.mpegStandard = 0;
}

CRealtimeMpeg::~CRealtimeMpeg() {
    StopAndWait();  // before anything the monitor reads goes
}

void CRealtimeMpeg::ClearCallbacks() {
    endSlot = nullptr;
    outputSlot = nullptr;
    statusSlot = nullptr;
}

uint32_t CRealtimeMpeg::SetConfig(uint32_t mpegStandard, uint32_t streamType, uint32_t videoLines,
                                  uint32_t pictureWidth, uint32_t pictureHeight, uint32_t inputFourcc,
                                  uint32_t videoBitRate, uint32_t audioBitRate, uint32_t audioSamplingRate,
                                  uint32_t dctMode, uint32_t fixedQuantiser, uint32_t searchMethod,
                                  uint32_t searchParameter, uint32_t doubleLine, uint32_t fdctMode) {
    if (mpegStandard < 1 || mpegStandard > 2 || streamType < 1 || streamType > 3) return 0;
    if (videoLines != 525 && videoLines != 625) return 0;
    if (videoBitRate < 600000 || videoBitRate > 15000000) return 0;
    if (doubleLine > 1 || (doubleLine == 1 && pictureHeight > 240)) return 0;
    if (fdctMode > 1) return 0;
    // 0 means the rate is not in the Layer II table, so the range check below refuses it.
    const uint32_t audioIndex = layer2BitRateIndex(audioBitRate);
    if (audioIndex < 1 || audioIndex > 14) return 0;
    uint32_t samplingIndex;
    switch (audioSamplingRate) {
        case 44100:
            samplingIndex = 0;
            break;
        case 48000:
            samplingIndex = 1;
            break;
        case 32000:
            samplingIndex = 2;
            break;
        default:
            return 0;
    }

    EncoderConfiguration c = defaultConfiguration(mpegStandard);
    outputPath[0] = '\0';
    logPath[0] = '\0';
    applyVideoMode(c, videoLines, mpegStandard);
    c.streamType = streamType;
    c.pictureWidth = pictureWidth;
    // 240 pushed lines with doubleLine 1 give a coded height of 480, the most that the check above
    // lets through.
    c.pictureHeight = pictureHeight + pictureHeight * doubleLine;
    c.inputFourcc = inputFourcc;
    const VbvBand band = vbvBandFor(videoBitRate);
    // The whole struct is replaced, so the aspect and frame rate codes that applyVideoMode has
    // just set are carried over by hand. That call must stay above this one.
    c.video = VideoEncoderSettings{
        .mpegStandard = mpegStandard,
        .topFieldFirst = 0,
        .bitRate = videoBitRate,
        .aspectRatioCode = c.video.aspectRatioCode,
        .frameRateCode = c.video.frameRateCode,
        .intraMatrixSelection = 0,
        .nonIntraMatrixSelection = 0,
        .vbvBufferSize = band.bufferSize,
        .vbvLowWaterMark = band.lowWaterMark,
        .vbvHighWaterMark = band.highWaterMark,
        .vbvTarget = 0,
        .vbvStartValue = band.startValue,
        .lookAheadPictures = 3,
        .fixedQuantiser = fixedQuantiser,
    };
    c.audioBitRateIndex = audioIndex;
    c.audioSamplingIndex = samplingIndex;
    c.audioProtectionBit = mpegStandard == 2 ? 0 : 1;
    c.sequenceHeaderPeriod = mpegStandard == 2 ? 1 : 5;
    c.doubleLine = doubleLine;
    // The reduced transform exists only for standard 2; for standard 1 the request is dropped
    // without refusing the call.
    this->dctMode = (mpegStandard == 2 && dctMode != 0) ? 1 : 0;
    // This one is a variable of the namespace, not of the object, so it holds for every encoder in
    // the process.
    quenmark::fdctMode = fdctMode;
    this->searchMethod = searchMethod;
    this->searchParameter = searchParameter;
    configuration = c;
    return 1;
}

void CRealtimeMpeg::SetFilenames(const char* output, const char* log) {
    // A path that does not fit is refused whole: a cut name would be a different file.
    auto store = [this](char(&field)[260], const char* path, const char* what) {
        // Emptied first, so a null or refused path leaves no earlier name behind. 259 characters
        // plus the terminator just fit.
        field[0] = '\0';
        if (!path) return;
        const size_t length = std::strlen(path);
        if (length >= sizeof field) {
            PrintError("The %s path is too long (%zu characters, at most 259 are allowed).", what, length);
            return;
        }
        std::memcpy(field, path, length + 1);
    };
    store(outputPath, output, "output");
    store(logPath, log, "log file");
}

void CRealtimeMpeg::SetCallbackOnEnd(QuenmarkCallbackOnEnd callback, void* user) {
    endSlot = callback;
    // The slot is shared, so this flag records that this object asked for the call; without it
    // NotifyEnd stays silent even when another object has filled the slot.
    endHookSet = true;
    callbackUser = user;
}

void CRealtimeMpeg::SetCallbackOnOutputData(QuenmarkCallbackOnOutputData callback, void* user) {
    outputSlot = callback;
    // The end and output callbacks share one user pointer: the later of the two setters decides
    // what both receive.
    callbackUser = user;
}

void CRealtimeMpeg::SetCallbackOnStatus(QuenmarkCallbackOnStatus callback) {
    statusSlot = callback;
}

void CRealtimeMpeg::SetInputStage(CModule*& slot, CModule* stage) {
    std::lock_guard lock(inputLock_);
    slot = stage;
}

// Looks up the stage and counts the use under one lock, so DetachChildren can't slip in between.
// Each non-null result needs one ReleaseInput; after null there must be none.
CModule* CRealtimeMpeg::AcquireInput(CModule* const& slot) {
    std::lock_guard lock(inputLock_);
    CModule* stage = slot;
    if (!stage || !stage->IsRunning()) return nullptr;
    ++inputUsers_;
    return stage;
}

void CRealtimeMpeg::ReleaseInput() {
    std::lock_guard lock(inputLock_);
    if (--inputUsers_ == 0) inputIdle_.notify_all();
}

void CRealtimeMpeg::PushVideoData(void* frame, uint32_t length, uint32_t frameNumber) {
    CModule* stage = AcquireInput(videoInputStage);
    if (!stage) return;
    stages_.PushVideo(*stage, frame, length, frameNumber);
    ReleaseInput();
}

void CRealtimeMpeg::PushAudioData(void* pcm, uint32_t length) {
    CModule* stage = AcquireInput(audioInputStage);
    if (!stage) return;
    // A null block or length 0 queues the end of the stream.
    stage->PushInputData(length ? pcm : nullptr, pcm ? length : 0, 0);
    ReleaseInput();
}

void CRealtimeMpeg::DetachChildren() {
    CModule* inputs[2];
    std::unique_lock lock(inputLock_);
    inputs[0] = videoInputStage;
    inputs[1] = audioInputStage;
    // With the slots empty, AcquireInput turns new pushes away and the use count can only fall.
    // The local copies keep the stages reachable for Stop.
    videoInputStage = nullptr;
    audioInputStage = nullptr;
    // A push still inside a stage is woken by the stop (its queues abort) and leaves.
    while (inputUsers_ > 0) {
        for (CModule* stage : inputs)
            if (stage) stage->Stop();
        // The wait gives up the lock, without which ReleaseInput could not lower the count. After
        // 5 ms without success the stop is repeated.
        inputIdle_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

void CRealtimeMpeg::NotifyEnd(uint32_t finalState) {
    if (!endHookSet) return;
    if (auto callback = endSlot.load()) callback(static_cast<int>(finalState), callbackUser.load());
}

void CRealtimeMpeg::CreateChildren() {
    const EncoderConfiguration& c = configuration;
    const uint32_t mpegStandard = c.video.mpegStandard;
    const bool reduced = dctMode != 0;
    bool allocated = true;
    for (uint32_t i = 0; i < kStageCount; ++i) {
        CModule* stage = stages_.Create(static_cast<Stage>(i), reduced);
        allocated = allocated && stage != nullptr;
        AppendChild(stage);
    }
    // Nothing has been linked or started yet, so a failed creation leaves no running stage behind.
    if (!allocated) {
        PrintError("Failed to create all modules.");
        Fail(ERROR_MEMORY);
        return;
    }
    CModule* const* s = children;
    // The multiplexer ends the chain for stream type 1, the plain writer for 2 and 3. All stages
    // are linked, but only those of the chosen type are started below.
    CModule* end = c.streamType == 1 ? s[6] : s[7];
    s[0]->SetNextStage(s[1], 0);
    s[1]->SetNextStage(s[2], 0);
    s[2]->SetNextStage(s[3], 0);
    s[3]->SetNextStage(end, 0);
    s[4]->SetNextStage(s[5], 0);
    // The multiplexer takes video on input 0 and audio on input 1. The writer gets just one
    // stream, so audio uses input 0 there.
    s[5]->SetNextStage(end, c.streamType == 1 ? 1 : 0);

    // Every step is taken even after one failed, so that each refusal shows its own message.
    bool ok = true;
    if (c.streamType != 3) {
        // Published before the stage runs; until then AcquireInput sees that it is not running and
        // pushes are dropped.
        SetInputStage(videoInputStage, s[0]);
        ok &= stages_.ConfigureInputVideo(*s[0], c.doubleLine, c.pictureWidth, c.pictureHeight, c.inputFourcc,
                                          reduced ? 8 : 16) != 0;
        ok &= s[0]->StartLoop() != 0;
        ok &= stages_.ConfigureGOP(*s[1], c.GOP_M, c.GOP_N, c.GOP_SIZE, c.sequenceHeaderPeriod) != 0;
        ok &= s[1]->StartLoop() != 0;
        ok &= stages_.ConfigureMotion(*s[2], c.pictureWidth, c.pictureHeight, mpegStandard, searchMethod,
                                      searchParameter) != 0;
        ok &= s[2]->StartLoop() != 0;
        ok &= stages_.ConfigureVideoEncoder(*s[3], c.video) != 0;
        ok &= s[3]->StartLoop() != 0;
    }
    if (c.streamType != 2) {
        SetInputStage(audioInputStage, s[4]);
        ok &= s[4]->StartLoop() != 0;
        ok &= stages_.ConfigureAudioEncoder(*s[5], c.audioBitRateIndex, c.audioSamplingIndex, 0,
                                            c.audioProtectionBit, 1) != 0;
        ok &= s[5]->StartLoop() != 0;
    }
    if (c.streamType == 1) {
        // The hook is installed only here, so the output callback must be set before the run is
        // built. The user pointer is also taken now, and a later setter doesn't change it for this
        // run.
        if (outputSlot.load()) stages_.SetSystemOutput(*s[6], mpegStandard, outputHook, callbackUser.load());
        ok &= stages_.ConfigureSystem(*s[6], outputPath, mpegStandard, 0, 0) != 0;
        ok &= s[6]->StartLoop() != 0;
    } else {
        ok &= stages_.ConfigureWriteStream(*s[7], outputPath, 0) != 0;
        ok &= s[7]->StartLoop() != 0;
    }

    // A failed step outranks a stop request. A stop that arrived during the build is turned into
    // the stopped state here, even if all stages started.
    if (!ok) {
        Fail(ERROR_PROCESSING);
    } else if (stopRequest) {
        error = ERROR_STOPPED;
        UpdateStatus(STATE_STOPPED);
    }
}

}  // namespace quenmark
