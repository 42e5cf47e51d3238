/*
 * Keeps two process-wide counts of pending faults, which one shared hook spends call by call;
 * setting one count leaves the other alone.
 */
#include "platform/SemaphoreFaults.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<int> creationFaults{0};
std::atomic<int> waitFaults{0};

// Consumes one pending fault, if any.
bool takeFault(std::atomic<int>& faults) {
    int n = faults.load();
    while (n > 0) {
        // A failed exchange reloads n, so threads racing for the last fault cannot both take it.
        if (faults.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

void installHook() {
    setSemaphoreFaultHook([](SemaphoreCall call) {
        return takeFault(call == SemaphoreCall::Create ? creationFaults : waitFaults);
    });
}

}  // namespace

void SemaphoreFaults::failNextCreations(int n) {
    creationFaults = n;
    installHook();
}

void SemaphoreFaults::failNextWaits(int n) {
    waitFaults = n;
    installHook();
}

void SemaphoreFaults::reset() {
    creationFaults = 0;
    waitFaults = 0;
    setSemaphoreFaultHook({});
}

}  // namespace platform
