/*
 * Gives the Windows error codes their Windows numbers as int32_t constants, so they can be
 * returned and compared without the Windows headers.
 */
#pragma once
// Windows error numbers, as the callers test them. The registry calls return them; the other
// services report them through their results.

#include <cstdint>

namespace platform {

// Zero means success, so a result is compared with this and not tested for truth.
inline constexpr int32_t ERROR_SUCCESS = 0;
inline constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr int32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr int32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr int32_t ERROR_OUTOFMEMORY = 14;
inline constexpr int32_t ERROR_WRITE_FAULT = 29;
inline constexpr int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr int32_t ERROR_DISK_FULL = 112;
inline constexpr int32_t ERROR_INVALID_NAME = 123;
inline constexpr int32_t ERROR_BAD_PATHNAME = 161;
inline constexpr int32_t ERROR_BUSY = 170;
inline constexpr int32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr int32_t ERROR_MORE_DATA = 234;
// The same number as STILL_ACTIVE in waits/Thread.h; only the call it came from tells them apart.
inline constexpr int32_t ERROR_NO_MORE_ITEMS = 259;
inline constexpr int32_t ERROR_NOT_OWNER = 288;
inline constexpr int32_t ERROR_BADDB = 1009;
inline constexpr int32_t ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr int32_t ERROR_KEY_DELETED = 1018;
inline constexpr int32_t ERROR_CANCELLED = 1223;
// Not the value a timed-out wait returns: that is WAIT_TIMEOUT, 258.
inline constexpr int32_t ERROR_TIMEOUT = 1460;

}  // namespace platform
