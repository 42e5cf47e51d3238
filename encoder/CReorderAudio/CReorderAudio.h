#pragma once
// "PCM Audio Reordering Module": cuts the pushed interleaved 16-bit stereo PCM, in blocks of
// any length, into frames of 1152 sample pairs for the audio coding stage. The end of the
// stream always sends one more frame, zero-padded (or wholly silent).

#include <cstdint>

#include "CModule/CModule.h"

namespace quenmark {

class CReorderAudio : public CModule {
  public:
    CReorderAudio();

    uint32_t SamplesPerFrame() const { return samplesPerFrame; }

  protected:
    void MainLoop() override;

  private:
    uint32_t samplesPerFrame = 1152;
};

}  // namespace quenmark
