#pragma once
// The processor-load sampler of one encoder: every period it reads the machine's load, and once
// period x samples exceeds the window it publishes their average as the new load (and the run's
// load statistics). While the encoder is paused (one flag for the process, as the library is one)
// it sleeps half a period and samples nothing. Its waits are on the process clock, so a test's
// fake clock drives it; Stop wakes and joins it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cpu/CpuLoad.h"
#include "waits/Handle.h"

namespace ferrolite {

struct CpuStatistics {
    uint32_t max = 0;
    uint32_t min = 100;
    uint32_t sum = 0;
    uint32_t count = 0;
};

class CpuLoadThread {
  public:
    using OpenMeter = std::function<std::unique_ptr<platform::CpuLoadMeter>()>;
    explicit CpuLoadThread(OpenMeter open = platform::OpenCpuLoadMeter);
    ~CpuLoadThread();
    CpuLoadThread(const CpuLoadThread&) = delete;
    CpuLoadThread& operator=(const CpuLoadThread&) = delete;

    // Starts the thread unless it runs (a running one keeps its period and window). A period of
    // 0 ms is taken as 1 ms, so the thread never spins.
    void Start(uint32_t periodMs, uint32_t windowMs);
    // Wakes the thread and joins it.
    void Stop();
    bool Running() const;

    // The load published since the last call, if any (clears the ready flag).
    std::optional<uint32_t> TakeLoad();
    // What a new average does: the load, the statistics, the ready flag.
    void Publish(uint32_t average);
    // A new run's statistics: the averages and the window so far are dropped.
    void ResetStatistics();
    // The run's averages; before the first one, the samples of the unfinished window.
    CpuStatistics Statistics() const;

    // The process's one flag: set after a drain, cleared at each stream start.
    static std::atomic<bool>& EncoderPaused();

  private:
    void loop(uint32_t periodMs, uint32_t windowMs);
    // Sleeps on the process clock; false when woken to stop.
    bool sleep(uint32_t ms);
    void addSample(uint32_t percent, uint32_t periodMs, uint32_t windowMs);
    void publishLocked(uint32_t average);

    const OpenMeter open_;
    platform::UniqueHandle wake_;
    std::atomic<bool> run_{false};
    std::thread thread_;
    std::mutex control_;  // Start and Stop

    std::atomic<uint32_t> cpuLoad_{0};
    std::atomic<bool> cpuLoadReady_{false};
    mutable std::mutex statsLock_;  // the statistics and the window
    CpuStatistics stats_;
    uint64_t windowSum_ = 0, windowCount_ = 0;  // samples not yet averaged
};

}  // namespace ferrolite
