#include "FrameRateIndex.h"

namespace ferrolite {

std::optional<uint32_t> FrameRateOfIndex(uint32_t index) {
    if (index >= kFrameRates.size()) return std::nullopt;
    return kFrameRates[index];
}

uint32_t FrameRateIndex(uint32_t rate) {
    // The rates fall, so the first one the stored rate reaches is its range.
    for (uint32_t i = 0; i + 1 < kFrameRates.size(); ++i)
        if (rate >= kFrameRates[i]) return i;
    return static_cast<uint32_t>(kFrameRates.size() - 1);
}

}  // namespace ferrolite
