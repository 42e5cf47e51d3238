/*
 * Counts value writes from inside the hook, so after reset writesSeen still gives the last count.
 */
#include "platform/RegistryFaults.h"

#include <atomic>

#include "registry/RegistryFaults.h"

namespace platform {
namespace {

std::atomic<int> seen{0};

}  // namespace

void RegistryFaults::failWrite(int nth, LONG error) {
    seen = 0;
    // An nth of 0 fails nothing but still counts.
    setRegistryWriteFaultHook([nth, error] { return ++seen == nth ? error : ERROR_SUCCESS; });
}

int RegistryFaults::writesSeen() {
    return seen;
}

void RegistryFaults::reset() {
    setRegistryWriteFaultHook({});
}

}  // namespace platform
