#pragma once
// The Windows-shaped types of the TV API's exports, with the sizes they have on 64-bit Windows:
// BOOL and every long of the interface are 32-bit, whatever C++ long is here.

#include <cstdint>

#include "messages/WindowTypes.h"

namespace tvapi {

using BOOL = int32_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

using HWND = platform::HWND;
using UINT = platform::UINT;
using WPARAM = platform::WPARAM;
using LPARAM = platform::LPARAM;

// Waitable thread handle given to the caller, who closes it; opaque until the platform's own handle exists.
struct WaitHandle__;
using HANDLE = WaitHandle__*;

}  // namespace tvapi
