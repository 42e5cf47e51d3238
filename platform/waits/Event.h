#pragma once
// Events: manual reset (signalled until reset) or auto reset (the one wait that takes it resets it).

#include "waits/Handle.h"

namespace platform {

HANDLE CreateEvent(bool manualReset, bool initialState);
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);

}  // namespace platform
