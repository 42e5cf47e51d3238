#pragma once
// The top object: holds what the next run is built from, builds each run's pipeline under its
// status monitor, and lets the host's pushes reach the run's two input stages.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "CControlModule/CControlModule.h"
#include "CRealtimeMpeg/EncoderConfiguration.h"
#include "CRealtimeMpeg/StageFactory.h"
#include "api/quenmark.h"

namespace quenmark {

class CRealtimeMpeg : public CControlModule {
  public:
    explicit CRealtimeMpeg(StageFactory& stages = productionStages());
    ~CRealtimeMpeg() override;

    // QuenmarkSetConfig: 1 accepted, 0 refused (nothing changed).
    [[nodiscard]] uint32_t SetConfig(uint32_t mpegStandard, uint32_t streamType, uint32_t videoLines,
                                     uint32_t pictureWidth, uint32_t pictureHeight, uint32_t inputFourcc,
                                     uint32_t videoBitRate, uint32_t audioBitRate, uint32_t audioSamplingRate,
                                     uint32_t dctMode, uint32_t fixedQuantiser, uint32_t searchMethod,
                                     uint32_t searchParameter, uint32_t doubleLine, uint32_t fdctMode);
    void SetFilenames(const char* output, const char* log);
    void SetCallbackOnEnd(QuenmarkCallbackOnEnd callback, void* user);
    void SetCallbackOnOutputData(QuenmarkCallbackOnOutputData callback, void* user);
    void SetCallbackOnStatus(QuenmarkCallbackOnStatus callback);
    // Empties the three library-wide callback slots (as at library load).
    static void ClearCallbacks();

    // Pushes do nothing unless the run's input stage exists and runs.
    void PushVideoData(void* frame, uint32_t length, uint32_t frameNumber);
    void PushAudioData(void* pcm, uint32_t length);

    const EncoderConfiguration& Configuration() const { return configuration; }
    const char* OutputPath() const { return outputPath; }
    const char* LogPathName() const { return logPath; }
    uint32_t DctMode() const { return dctMode; }
    uint32_t SearchMethod() const { return searchMethod; }
    uint32_t SearchParameter() const { return searchParameter; }
    // 0 until the first accepted configuration.
    uint32_t MpegStandard() const { return configuration.video.mpegStandard; }
    void* CallbackUser() const { return callbackUser.load(); }

  protected:
    void CreateChildren() override;
    const char* LogPath() const override { return logPath; }
    void DetachChildren() override;
    void NotifyEnd(uint32_t finalState) override;

  private:
    CModule* AcquireInput(CModule* const& slot);
    void ReleaseInput();
    void SetInputStage(CModule*& slot, CModule* stage);

    char outputPath[260] = "";
    char logPath[260] = "";
    EncoderConfiguration configuration;
    std::atomic<bool> endHookSet{false};
    std::atomic<void*> callbackUser{nullptr};
    uint32_t dctMode = 0;
    uint32_t searchMethod = 0;
    uint32_t searchParameter = 0;
    CModule* videoInputStage = nullptr;  // guarded by inputLock_
    CModule* audioInputStage = nullptr;
    StageFactory& stages_;

    // Pushes hold a use on the input stages so that the end of the run cannot free them under a push.
    std::mutex inputLock_;
    std::condition_variable inputIdle_;
    int inputUsers_ = 0;
};

}  // namespace quenmark
