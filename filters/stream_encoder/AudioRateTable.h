#pragma once
// The audio bit rates (bit/s) offered for a channel count: the mono table for one channel, the
// stereo table for any other count.

#include <array>
#include <cstdint>
#include <span>

namespace ferrolite {

inline constexpr std::array<uint32_t, 10> kMonoAudioRates{32000, 48000,  56000,  64000,  80000,
                                                          96000, 112000, 128000, 160000, 192000};
inline constexpr std::array<uint32_t, 10> kStereoAudioRates{64000,  96000,  112000, 128000, 160000,
                                                            192000, 224000, 256000, 320000, 384000};

constexpr std::span<const uint32_t> AudioRatesFor(uint32_t channels) {
    return channels == 1 ? std::span<const uint32_t>(kMonoAudioRates)
                         : std::span<const uint32_t>(kStereoAudioRates);
}

constexpr bool IsAudioRateFor(uint32_t rate, uint32_t channels) {
    for (uint32_t r : AudioRatesFor(channels))
        if (r == rate) return true;
    return false;
}

}  // namespace ferrolite
