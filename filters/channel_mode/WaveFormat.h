#pragma once
// The part of a PCM audio format the filter reads at negotiation; samples are interleaved,
// little-endian, 8-bit ones unsigned.

#include <cstdint>

namespace humlet {

constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WaveFormat {
    uint16_t wFormatTag = WAVE_FORMAT_PCM;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint16_t wBitsPerSample = 0;
};

}  // namespace humlet
