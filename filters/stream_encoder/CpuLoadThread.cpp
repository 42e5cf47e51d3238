#include "CpuLoadThread.h"

#include <algorithm>

#include "waits/Event.h"
#include "waits/Wait.h"

namespace ferrolite {

CpuLoadThread::CpuLoadThread(OpenMeter open)
    : open_(std::move(open)), wake_(platform::CreateEvent(true, false)) {}

CpuLoadThread::~CpuLoadThread() {
    Stop();
}

std::atomic<bool>& CpuLoadThread::EncoderPaused() {
    static std::atomic<bool> paused{true};
    return paused;
}

void CpuLoadThread::Start(uint32_t periodMs, uint32_t windowMs) {
    std::lock_guard lock(control_);
    if (thread_.joinable()) return;
    cpuLoadReady_ = false;
    platform::ResetEvent(wake_.get());
    run_ = true;
    thread_ = std::thread([this, periodMs, windowMs] { loop(std::max<uint32_t>(periodMs, 1), windowMs); });
}

void CpuLoadThread::Stop() {
    std::lock_guard lock(control_);
    if (!thread_.joinable()) return;
    run_ = false;
    platform::SetEvent(wake_.get());
    thread_.join();
}

bool CpuLoadThread::Running() const {
    return run_;
}

bool CpuLoadThread::sleep(uint32_t ms) {
    platform::WaitForSingleObject(wake_.get(), ms);
    return run_;
}

void CpuLoadThread::loop(uint32_t periodMs, uint32_t windowMs) {
    std::unique_ptr<platform::CpuLoadMeter> meter = open_();
    uint64_t sum = 0, count = 0;
    while (run_) {
        if (EncoderPaused()) {
            if (!sleep(std::max<uint32_t>(periodMs / 2, 1))) break;
            continue;
        }
        meter->Collect();
        if (!sleep(periodMs)) break;
        meter->Collect();
        sum += static_cast<uint64_t>(meter->Percent());
        ++count;
        if (uint64_t{periodMs} * count > windowMs) {
            Publish(static_cast<uint32_t>(sum / count));
            sum = count = 0;
        }
    }
}

std::optional<uint32_t> CpuLoadThread::TakeLoad() {
    if (!cpuLoadReady_.exchange(false)) return std::nullopt;
    return cpuLoad_.load();
}

void CpuLoadThread::Publish(uint32_t average) {
    {
        std::lock_guard lock(statsLock_);
        stats_.sum += average;
        stats_.max = std::max(stats_.max, average);
        stats_.min = std::min(stats_.min, average);
        stats_.count += 1;
    }
    cpuLoad_ = average;
    cpuLoadReady_ = true;
}

void CpuLoadThread::ResetStatistics() {
    std::lock_guard lock(statsLock_);
    stats_ = {};
}

CpuStatistics CpuLoadThread::Statistics() const {
    std::lock_guard lock(statsLock_);
    return stats_;
}

}  // namespace ferrolite
