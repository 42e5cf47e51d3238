#include "clock/Clock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace platform {
namespace {
std::mutex sourceMutex;
std::function<uint32_t()> tickSource;
}  // namespace

uint32_t tickCount() {
    {
        std::lock_guard lock(sourceMutex);
        if (tickSource) return tickSource();
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

void sleepMs(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void setTickSource(std::function<uint32_t()> source) {
    std::lock_guard lock(sourceMutex);
    tickSource = std::move(source);
}

}  // namespace platform
