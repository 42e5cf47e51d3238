#pragma once
// A point in time as the Windows calls give it: 100 ns intervals since 1 January 1601 UTC, in two
// 32-bit halves.

#include <cstdint>

namespace platform {

struct FILETIME {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

inline FILETIME fileTimeFromTicks(uint64_t ticks) {
    return {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

inline uint64_t fileTimeTicks(const FILETIME& time) {
    return uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

}  // namespace platform
