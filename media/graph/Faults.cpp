/*
 * Holds one fault hook per process, which CheckFault consults; with none installed, every step
 * gets S_OK.
 */
#include "Faults.h"

#include <mutex>

namespace media {
namespace {
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
FaultHook& installed() {
    static FaultHook hook;
    return hook;
}
}  // namespace

FaultHook SetFaultHook(FaultHook hook) {
    std::lock_guard lock(hookMutex());
    FaultHook previous = std::move(installed());
    installed() = std::move(hook);
    return previous;
}

HRESULT CheckFault(FaultPoint point, const std::string& filterName) {
    FaultHook hook;
    {
        std::lock_guard lock(hookMutex());
        // Copied so that the hook runs unlocked and may replace itself through SetFaultHook.
        hook = installed();
    }
    return hook ? hook(point, filterName) : S_OK;
}

}  // namespace media
