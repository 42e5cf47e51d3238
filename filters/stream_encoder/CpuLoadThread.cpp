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
    while (run_) {
        if (EncoderPaused()) {
            if (!sleep(std::max<uint32_t>(periodMs / 2, 1))) break;
            continue;
        }
        meter->Collect();
        if (!sleep(periodMs)) break;
        meter->Collect();
        addSample(static_cast<uint32_t>(meter->Percent()), periodMs, windowMs);
    }
}

// The window lives with the statistics, under their lock: a reset between a sample and its
// average would otherwise let the last run's samples into the next run.
void CpuLoadThread::addSample(uint32_t percent, uint32_t periodMs, uint32_t windowMs) {
    std::lock_guard lock(statsLock_);
    windowSum_ += percent;
    ++windowCount_;
    if (uint64_t{periodMs} * windowCount_ <= windowMs) return;
    publishLocked(static_cast<uint32_t>(windowSum_ / windowCount_));
}

std::optional<uint32_t> CpuLoadThread::TakeLoad() {
    if (!cpuLoadReady_.exchange(false)) return std::nullopt;
    return cpuLoad_.load();
}

void CpuLoadThread::Publish(uint32_t average) {
    std::lock_guard lock(statsLock_);
    publishLocked(average);
}

void CpuLoadThread::publishLocked(uint32_t average) {
    stats_.sum += average;
    stats_.max = std::max(stats_.max, average);
    stats_.min = std::min(stats_.min, average);
    stats_.count += 1;
    windowSum_ = windowCount_ = 0;
    cpuLoad_ = average;
    cpuLoadReady_ = true;
}

void CpuLoadThread::ResetStatistics() {
    std::lock_guard lock(statsLock_);
    stats_ = {};
    windowSum_ = windowCount_ = 0;
}

CpuStatistics CpuLoadThread::Statistics() const {
    std::lock_guard lock(statsLock_);
    CpuStatistics s = stats_;
    // A run shorter than the first window still measured its load: its samples stand as the one
    // average, rather than a maximum of 0 and a minimum of 100.
    if (s.count == 0 && windowCount_ > 0) {
        const auto average = static_cast<uint32_t>(windowSum_ / windowCount_);
        s = {average, average, average, 1};
    }
    return s;
}

}  // namespace ferrolite
