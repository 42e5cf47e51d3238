#pragma once
// WM_POWERBROADCAST and its events. No suspend query reaches a program here: the machine's sleep
// is refused by holding a block inhibitor (KeepAwake.h), and the system's announcement of a
// sleep and of the wake-up arrive as PBT_APMSUSPEND and PBT_APMRESUMEAUTOMATIC.

#include "messages/WindowTypes.h"

namespace platform {

inline constexpr UINT WM_POWERBROADCAST = 0x0218;
inline constexpr WPARAM PBT_APMQUERYSUSPEND = 0x0000;
inline constexpr WPARAM PBT_APMSUSPEND = 0x0004;
inline constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x0012;
inline constexpr LRESULT BROADCAST_QUERY_DENY = 0x424D5144;

}  // namespace platform
