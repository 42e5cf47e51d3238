#pragma once
// Levels of captured 16-bit stereo sound: the whole level of one side and the level of one tone in
// it (Goertzel over a Hann window, so that near tones do not leak in), both in dBFS (a full-scale
// sine is 0 dBFS; silence -200).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace testsupport {

inline double SideLevelDb(const std::vector<int16_t>& interleaved, int side) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(side); i < interleaved.size(); i += 2, ++n)
        sum += double(interleaved[i]) * interleaved[i];
    if (n == 0 || sum == 0) return -200;
    const double rms = std::sqrt(sum / n) / 32768.0;
    return 20 * std::log10(rms * std::sqrt(2.0));
}

inline double ToneLevelDb(const std::vector<int16_t>& interleaved, int side, double hz, double rate = 48000) {
    const double w = 2 * M_PI * hz / rate, coeff = 2 * std::cos(w);
    const size_t n = interleaved.size() / 2;
    if (n < 2) return -200;
    double s1 = 0, s2 = 0, gain = 0;
    for (size_t k = 0; k < n; ++k) {
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * k / (n - 1));
        gain += window;
        const double s = window * interleaved[2 * k + static_cast<size_t>(side)] / 32768.0 + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    const double amplitude = 2 * std::sqrt(std::max(power, 0.0)) / gain;
    return amplitude > 0 ? 20 * std::log10(amplitude) : -200;
}

}  // namespace testsupport
