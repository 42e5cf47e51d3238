#pragma once
// The Windows integer types of the interface, at their Windows sizes.

#include <cstdint>

namespace calendrix {

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

}  // namespace calendrix
