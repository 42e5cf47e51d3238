#pragma once

#include "AudioSource.h"

namespace encodeDriver {

// A 1 kHz tone at 8000 of 32767 on both channels.
class ToneAudio : public AudioSource {
  public:
    ToneAudio(unsigned rate, uint64_t samples) : rate_(rate), left_(samples) {}
    size_t read(std::vector<uint8_t>& block) override;

  private:
    unsigned rate_;
    uint64_t left_, n_ = 0;
};

}  // namespace encodeDriver
