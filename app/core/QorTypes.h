#pragma once
// The Windows types of the main program's interfaces, with their Windows sizes.

#include <cstdint>

namespace vornhall {

using BOOL = int32_t;
using DWORD = uint32_t;
// GLib and others define these as macros of the same values.
#ifndef TRUE
inline constexpr BOOL TRUE = 1;
#endif
#ifndef FALSE
inline constexpr BOOL FALSE = 0;
#endif

}  // namespace vornhall
