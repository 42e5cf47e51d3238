#pragma once
// Fault injection for tests: one hook per process that every graph asks before it loads, connects
// or runs a filter. Products never install one.

#include <functional>
#include <string>

#include "HResult.h"

namespace media {

enum class FaultPoint { Load, Connect, Run };

// Returns S_OK to let the step go on, or the failure to report for the named filter.
using FaultHook = std::function<HRESULT(FaultPoint point, const std::string& filterName)>;

// Installs the hook and returns the previous one; an empty hook removes it.
FaultHook SetFaultHook(FaultHook hook);

HRESULT CheckFault(FaultPoint point, const std::string& filterName);

}  // namespace media
