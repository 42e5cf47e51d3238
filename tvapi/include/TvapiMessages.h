#pragma once
// Window messages of the channel scan, posted from the tuning thread to the window its caller names.

#include "WindowsTypes.h"

namespace tvapi {

// wParam: percent done before the channel about to be tried; lParam 0.
inline constexpr UINT WM_AUTOTUNE_PROGRESS = 0x1404;

// The completion message is the caller's choice; this is the number the main program and the
// channel-setting dialog agree on. wParam 0; lParam 0 on success, TVAPI_ERR_GET on failure.
inline constexpr UINT WM_AUTOTUNE_COMPLETE = 0x1403;

}  // namespace tvapi
