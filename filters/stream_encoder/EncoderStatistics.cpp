/*
 * Turns a finished run's counters into the named values to store, guarding both averages against
 * division by zero.
 */
#include "EncoderStatistics.h"

namespace ferrolite {
namespace {
uint32_t low32(int64_t value) {
    // Going through uint64_t wraps a negative value: -1 becomes 4294967295.
    return static_cast<uint32_t>(static_cast<uint64_t>(value));
}
}  // namespace

std::array<StatisticValue, 9> StatisticValues(const EncoderRunStatistics& run) {
    // Whole seconds, rounded down: 95000000 units give 9, and 270 pushed frames then average 30.
    // Under one second the average is stored as 0.
    const int64_t sumTime = (run.previousVideoTime - run.firstVideoTime) / 10000000;
    const int64_t averageRate = sumTime == 0 ? 0 : run.pushedFrames / sumTime;
    const uint32_t averageCpu = run.cpuCount == 0 ? 0 : run.cpuSum / run.cpuCount;
    return {{
        {"SumFrame", low32(run.frameNumber)},
        {"DroopedFrame", low32(run.frameNumber - run.pushedFrames)},
        {"SumTime", low32(sumTime)},
        {"MaxFrameRateInfo", run.frameRateMax},
        {"MiniFrameRateInfo", run.frameRateMin},
        {"AverageFrameRateInfo", low32(averageRate)},
        {"MaxCPUInfo", run.cpuMax},
        {"MinCPUInfo", run.cpuMin},
        {"AveCPUInfo", averageCpu},
    }};
}

}  // namespace ferrolite
