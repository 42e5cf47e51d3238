/*
 * Computes a sine as 16-bit little-endian stereo, block by block; n_ runs on between reads, so the
 * wave has no jump where blocks meet.
 */
#include "ToneAudio.h"

#include <algorithm>
#include <cmath>

namespace encodeDriver {

size_t ToneAudio::read(std::vector<uint8_t>& block) {
    // Whole 4-byte pairs only; the result is 0 once left_ is used up.
    const size_t pairs = static_cast<size_t>(std::min<uint64_t>(block.size() / 4, left_));
    for (size_t i = 0; i < pairs; ++i, ++n_) {
        const double t = static_cast<double>(n_) / rate_;
        const auto s = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 1000.0 * t)));
        for (int ch = 0; ch < 2; ++ch) {
            block[i * 4 + ch * 2] = static_cast<uint8_t>(s & 0xFF);
            block[i * 4 + ch * 2 + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
        }
    }
    left_ -= pairs;
    return pairs * 4;
}

}  // namespace encodeDriver
