#pragma once
// The Layer II column of the bit-rate table of ISO/IEC 11172-3 (2.4.2.3), in kbit/s by
// bitrate_index. Index 0 is free format, which nothing here codes; index 15 is forbidden.

#include <cstdint>

namespace quenmark {

inline constexpr uint32_t layer2BitRateKbps[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                                   128, 160, 192, 224, 256, 320, 384};

// The kbit/s of a bitrate_index as read from a header; 0 for free format and the forbidden 15.
inline constexpr uint32_t layer2BitRateKbpsOf(uint32_t index) {
    return index < 15 ? layer2BitRateKbps[index] : 0;
}

}  // namespace quenmark
