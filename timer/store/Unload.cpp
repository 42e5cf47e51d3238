// Library unload: an enumeration still in progress ends with the library.
#include <mutex>

#include "ReservationStore.h"

namespace calendrix {

namespace {

__attribute__((destructor)) void calendrixUnload() {
    std::lock_guard lock(processStoreMutex());
    processStore().endEnumeration();
}

}  // namespace

}  // namespace calendrix
