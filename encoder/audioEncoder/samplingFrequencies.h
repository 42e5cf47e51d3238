#pragma once
// The sampling frequencies of ISO/IEC 11172-3 (2.4.2.3) in Hz by sampling_frequency index; index 3
// is reserved.

#include <cstdint>

namespace quenmark {

inline constexpr uint32_t samplingFrequencyHz[3] = {44100, 48000, 32000};

// The Hz of an index as read from a header; 0 for the reserved 3.
inline constexpr uint32_t samplingFrequencyHzOf(uint32_t index) {
    return index < 3 ? samplingFrequencyHz[index] : 0;
}

}  // namespace quenmark
