/*
 * Gives the layer's functions one shared set of 32-bit status values in which zero is success, so
 * callers compare with TVAPI_OK and either pass a nonzero code on or replace it with the code of
 * their own step.
 */
#pragma once
// The one table of result codes that the TV API's exports, device classes and mixer functions return.

#include <cstdint>

namespace tvapi {

inline constexpr uint32_t TVAPI_OK = 0;
inline constexpr uint32_t TVAPI_LIST_FULL = 1;
// The time-shift player's file wait returns this once a cancel is seen; its thread stores it as
// the result but posts no message to the host.
inline constexpr uint32_t TVAPI_ERR_CANCELLED = 2;
inline constexpr uint32_t TVAPI_ERR_UNAVAILABLE = 16;
inline constexpr uint32_t TVAPI_ERR_NULL_POINTER = 17;
inline constexpr uint32_t TVAPI_ERR_INVALID_HANDLE = 18;
inline constexpr uint32_t TVAPI_ERR_INVALID_PARAM = 19;
inline constexpr uint32_t TVAPI_ERR_INVALID_STATE = 20;
inline constexpr uint32_t TVAPI_ERR_INIT_FAILED = 21;
inline constexpr uint32_t TVAPI_ERR_ALREADY_RUNNING = 22;
inline constexpr uint32_t TVAPI_ERR_NOT_RUNNING = 23;
inline constexpr uint32_t TVAPI_ERR_LOAD_FILTER = 32;
inline constexpr uint32_t TVAPI_ERR_CONNECT_FILTER = 33;
inline constexpr uint32_t TVAPI_ERR_RUN = 34;
inline constexpr uint32_t TVAPI_ERR_PAUSE = 35;
inline constexpr uint32_t TVAPI_ERR_STOP = 36;
inline constexpr uint32_t TVAPI_ERR_CONNECT_RENDERER = 37;
inline constexpr uint32_t TVAPI_ERR_SET = 48;
inline constexpr uint32_t TVAPI_ERR_GET = 49;
inline constexpr uint32_t TVAPI_ERR_NO_MIXER = 64;
inline constexpr uint32_t TVAPI_ERR_NO_GRAPH = 255;
inline constexpr uint32_t TVAPI_ERR_PICTURE_TIMEOUT = 4097;

}  // namespace tvapi
