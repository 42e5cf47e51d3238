#pragma once
// The device names the main program writes into a new handle before it opens a mode.

#include "DefaultNames.h"
#include "Gantrel.h"

namespace tvbench {

inline void SetCardNames(tvapi::tag_TVAPI_HANDLE* h) {
    tvapi::SetDefaultNames(h);
}

}  // namespace tvbench
