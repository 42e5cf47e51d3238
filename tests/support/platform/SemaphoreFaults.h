#pragma once
// Fault injection for tests: the next N semaphore creations or waits (process-wide) fail.

#include "semaphore/Semaphore.h"

namespace platform {

struct SemaphoreFaults {
    static void failNextCreations(int n);
    static void failNextWaits(int n);
    // Clears the counts and removes the seam's hook.
    static void reset();
};

}  // namespace platform
