#pragma once
// The audio renderer's logic: volume and balance applied to 16-bit PCM as it is played, and what a
// listener would hear measured from it (per-channel level, dominant frequency), with an optional
// WAV copy. The element around it only hands it each buffer.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "IAudioRendererProbe.h"
#include "IBasicAudio.h"

namespace media::playback {

class AudioMeter : public IBasicAudio, public IAudioRendererProbe {
  public:
    ~AudioMeter() override;

    HRESULT put_Volume(int32_t volume) override;
    HRESULT get_Volume(int32_t* volume) override;
    HRESULT put_Balance(int32_t balance) override;
    HRESULT get_Balance(int32_t* balance) override;

    HRESULT GetLevel(int32_t channel, double* decibels) override;
    HRESULT GetDominantFrequency(int32_t channel, double* hertz) override;
    HRESULT GetRenderedFrames(int64_t* frames) override;
    HRESULT DumpWav(const std::string& fileName) override;

    // The streaming side.
    void Start(int32_t rate, int32_t channels);
    // Applies volume and balance in place, then measures (and copies) what will be heard.
    void Process(int16_t* samples, size_t frames);
    void EndOfStream();  // finishes a WAV copy
    void ResetCount();   // a new run

  private:
    static constexpr size_t kHistory = 16384;  // samples kept per channel
    std::vector<double> recent(int32_t channel, size_t count) const;
    void closeWav();

    mutable std::mutex mutex_;
    int32_t volume_ = 0, balance_ = 0;
    int32_t rate_ = 0, channels_ = 0;
    int64_t frames_ = 0;
    std::vector<std::vector<int16_t>> history_;  // ring per channel
    size_t head_ = 0;
    size_t filled_ = 0;
    FILE* wav_ = nullptr;
    uint32_t wavBytes_ = 0;
};

}  // namespace media::playback
