#pragma once
// Keeping the machine and the display awake (SetThreadExecutionState). ES_SYSTEM_REQUIRED holds a
// logind inhibitor "sleep:idle" in mode "block" on the system bus, held by its descriptor, so the
// machine neither idles into sleep nor is suspended by a user while it is held; while it is, the
// system's PrepareForSleep (a forced sleep) reaches every top-level window of the process as
// WM_POWERBROADCAST PBT_APMSUSPEND, and the wake-up as PBT_APMRESUMEAUTOMATIC.
// ES_DISPLAY_REQUIRED holds org.freedesktop.ScreenSaver.Inhibit on the session bus. Both are
// released by a call with ES_CONTINUOUS alone and at exit. A missing bus or service is said once
// in the log and is no failure. The state is the process's, not a thread's.

#include <cstdint>

namespace platform {

inline constexpr uint32_t ES_SYSTEM_REQUIRED = 0x00000001;
inline constexpr uint32_t ES_DISPLAY_REQUIRED = 0x00000002;
inline constexpr uint32_t ES_CONTINUOUS = 0x80000000;

// With ES_CONTINUOUS the requirements given are held until the next such call; without it
// nothing is held (an idle-timer reset has no counterpart here). Gives the state before.
uint32_t SetThreadExecutionState(uint32_t flags);

}  // namespace platform
