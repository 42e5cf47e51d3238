#pragma once
// The busy share of all processors between two reads of the aggregate "cpu" line of /proc/stat:
// busy = user + nice + system + irq + softirq + steal, and idle + iowait complete the total
// (guest time is already inside user and nice). Setting PELLIX_CPU_LOAD to a percent pins what
// every meter reports, because the load is machine-wide: tests that count frames run pinned.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct CpuTimes {
    uint64_t busy = 0;
    uint64_t total = 0;
};

// The aggregate line of a /proc/stat text; none when it has no such line.
std::optional<CpuTimes> ParseProcStat(std::string_view text);
// Busy percent from `before` to `after`; 0 when the total has not moved.
double BusyPercent(const CpuTimes& before, const CpuTimes& after);

class CpuLoadMeter {
  public:
    virtual ~CpuLoadMeter() = default;
    // Takes a reading; Percent() then covers the time since the previous one.
    virtual void Collect() = 0;
    // Busy percent between the last two readings (0 before there are two).
    virtual double Percent() const = 0;
};

// A meter over the file (the system's /proc/stat by default).
std::unique_ptr<CpuLoadMeter> OpenProcStatMeter(std::string path = "/proc/stat");
// The pinned load of PELLIX_CPU_LOAD (0..100), if set to a number.
std::optional<double> PinnedCpuLoad();
// The process's meter: pinned when the environment says so, else /proc/stat.
std::unique_ptr<CpuLoadMeter> OpenCpuLoadMeter();

}  // namespace platform
