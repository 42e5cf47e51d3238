#pragma once
// The Windows-shaped types of the TV API's exports, with the sizes they have on 64-bit Windows:
// BOOL and every long of the interface are 32-bit, whatever C++ long is here.

#include <cstdint>

#include "messages/WindowTypes.h"
#include "waits/Handle.h"

namespace tvapi {

using BOOL = int32_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

using HWND = platform::HWND;
using UINT = platform::UINT;
using WPARAM = platform::WPARAM;
using LPARAM = platform::LPARAM;

// A waitable handle (platform::WaitForSingleObject) that its holder closes with platform::CloseHandle:
// a library that hands one to its caller gives a duplicate and keeps its own.
using HANDLE = platform::HANDLE;

}  // namespace tvapi
