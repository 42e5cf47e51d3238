#pragma once
// What a run leaves behind for the statistics values, and the nine values made from it, in the
// order they are written. Each is stored as the low 32 bits of its value.

#include <array>
#include <cstdint>

namespace ferrolite {

struct EncoderRunStatistics {
    int64_t frameNumber = 0;        // at the end of the run
    int64_t pushedFrames = 0;       // frames handed to the encoder library
    int64_t firstVideoTime = 0;     // 100 ns units
    int64_t previousVideoTime = 0;  // 100 ns units
    uint32_t frameRateMax = 0;      // highest and lowest rate the load adaptation reached
    uint32_t frameRateMin = 0;
    uint32_t cpuMax = 0;  // averaged loads, percent
    uint32_t cpuMin = 100;
    uint32_t cpuSum = 0;
    uint32_t cpuCount = 0;
};

struct StatisticValue {
    const char* name;
    uint32_t value;
};

std::array<StatisticValue, 9> StatisticValues(const EncoderRunStatistics& run);

}  // namespace ferrolite
