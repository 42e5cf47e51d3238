#pragma once
// Fault seam for tests: while a hook is installed it is asked before every value write
// (RegSetValueEx); a failure it gives fails that write as the store's own failure would, the
// transaction around it included.

#include <functional>

#include "registry/Registry.h"

namespace platform {

using RegistryWriteFaultHook = std::function<LONG()>;

// Installs `hook` (an empty one removes it) and returns the previous one.
RegistryWriteFaultHook setRegistryWriteFaultHook(RegistryWriteFaultHook hook);

// ERROR_SUCCESS, or the failure the installed hook gives for the write about to be made.
LONG registryWriteFault();

}  // namespace platform
