#pragma once
// "MPEG Audio Encoder Module": codes each PCM frame of 1152 sample pairs into one MPEG-1
// Audio Layer II frame and sends it on (to the system multiplexer or the stream output).

#include <cstdint>
#include <memory>

#include "CModule/CModule.h"
#include "audioEncoder/audioEncoder.h"

namespace quenmark {

class CEncodeAudio : public CModule {
  public:
    CEncodeAudio();

    // Refused while running. mode must lie in 0..3 but the encoder always codes stereo;
    // allocation selects the simple bit allocation (the only one). Returns 1 when stored.
    [[nodiscard]] uint32_t SetConfiguration(int bitrateIndex, int samplingIndex, int mode, int protectionBit,
                                            int allocation);

    int BitrateIndex() const { return audioBitRateIndex; }
    int SamplingIndex() const { return audioSamplingIndex; }
    int ProtectionBit() const { return audioProtectionBit; }
    int PaddingAllowed() const { return paddingAllowed; }

  protected:
    void MainLoop() override;

  private:
    int layer = 2;
    int audioProtectionBit = 1;
    int audioBitRateIndex = 11;  // 224 kbit/s
    int audioSamplingIndex = 1;  // 48 kHz
    int paddingAllowed = 0;
    int audioMode = 0;
    int modeExtension = 0;
    int copyright = 0;
    int original = 1;
    int emphasis = 0;
    int simpleAllocation = 1;
    int lastValue = 0;

    std::unique_ptr<AudioEncoder> encoder;
};

}  // namespace quenmark
