#pragma once
// What the audio renderer played, measured as a listener would hear it: per-channel level, the
// dominant frequency, and a WAV copy of everything played from the moment it is asked for.

#include <cstdint>
#include <string>

#include "Interface.h"

namespace media {

class IAudioRendererProbe : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("B0E2C8D4-5A61-4F7E-9C3B-2D84E6A1F507");

    // RMS level of the last quarter second in dB below full scale; VFW_E_WRONG_STATE before.
    virtual HRESULT GetLevel(int32_t channel, double* decibels) = 0;
    // Dominant frequency of the last 8192 samples in Hz; VFW_E_WRONG_STATE before.
    virtual HRESULT GetDominantFrequency(int32_t channel, double* hertz) = 0;
    // Sample frames rendered since the graph last started.
    virtual HRESULT GetRenderedFrames(int64_t* frames) = 0;
    // Writes what is played from now on to a 16-bit PCM WAV file (finished when the stream ends or
    // the renderer stops); an empty name stops the copy.
    virtual HRESULT DumpWav(const std::string& fileName) = 0;
};

}  // namespace media
