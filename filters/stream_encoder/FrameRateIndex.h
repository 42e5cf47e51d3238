#pragma once
// The frame-rate index that the frame-rate methods and the property page speak: index 0..9
// stands for 30, 15, 10, 7, 6, 5, 4, 3, 2, 1 frames per second.

#include <array>
#include <cstdint>
#include <optional>

namespace ferrolite {

inline constexpr std::array<uint32_t, 10> kFrameRates{30, 15, 10, 7, 6, 5, 4, 3, 2, 1};

// The rate of an index; none above 9.
std::optional<uint32_t> FrameRateOfIndex(uint32_t index);

// A stored rate back to its index by ranges: 30 and above 0, 15..29 1, 10..14 2, 7..9 3, 6 4,
// 5 5, 4 6, 3 7, 2 8, and 1 or less 9.
uint32_t FrameRateIndex(uint32_t rate);

}  // namespace ferrolite
