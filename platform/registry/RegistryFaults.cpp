/*
 * Keeps one process-wide hook that setRegistryWriteFaultHook exchanges and registryWriteFault
 * copies under the same mutex; with no hook, a write passes as ERROR_SUCCESS.
 */
#include "registry/RegistryFaults.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {

std::mutex hookMutex;
RegistryWriteFaultHook faultHook;
std::atomic<bool> hookInstalled{false};  // spares every write the lock while no test asks

}  // namespace

RegistryWriteFaultHook setRegistryWriteFaultHook(RegistryWriteFaultHook hook) {
    std::lock_guard lock(hookMutex);
    RegistryWriteFaultHook previous = std::move(faultHook);
    faultHook = std::move(hook);
    hookInstalled = static_cast<bool>(faultHook);
    return previous;
}

LONG registryWriteFault() {
    if (!hookInstalled) return ERROR_SUCCESS;
    RegistryWriteFaultHook hook;
    {
        std::lock_guard lock(hookMutex);
        // Copied so that it runs outside the lock: a hook that installs another one would deadlock
        // otherwise.
        hook = faultHook;
    }
    return hook ? hook() : ERROR_SUCCESS;
}

}  // namespace platform
