#pragma once
// Fault injection for tests: one chosen value write (process-wide, counted from the call) fails.

#include "registry/Registry.h"

namespace platform {

struct RegistryFaults {
    // The `nth` value write from now on (1: the next one) fails with `error`; the others succeed.
    static void failWrite(int nth, LONG error = ERROR_WRITE_FAULT);
    // The value writes made since the last failWrite.
    static int writesSeen();
    // Removes the seam's hook.
    static void reset();
};

}  // namespace platform
