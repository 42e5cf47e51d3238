#pragma once
// WM_TIMECHANGE: every top-level window of the process is posted it when the system clock is set
// or the time zone changes. The clock is watched by a CLOCK_REALTIME timer set far ahead with
// TFD_TIMER_CANCEL_ON_SET, which the kernel cancels when the clock is set (a resume from standby
// may cancel it too: the windows then only schedule again); the zone by inotify on the folder of
// /etc/localtime, after which tzset() makes local time follow it. The descriptors are watched in
// the calling thread's message wait, like the session's signals.

#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "messages/WindowTypes.h"

namespace platform {

inline constexpr UINT WM_TIMECHANGE = 0x001E;

// The system calls the watch makes; tests replace them, so none sets the real clock.
struct TimeChangeSystem {
    int (*timerfdCreate)(int clockId, int flags) = ::timerfd_create;
    int (*timerfdSetTime)(int fd, int flags, const itimerspec* value, itimerspec* old) = ::timerfd_settime;
    ssize_t (*read)(int fd, void* buffer, size_t size) = ::read;
    int (*inotifyInit)(int flags) = ::inotify_init1;
    int (*inotifyAddWatch)(int fd, const char* path, uint32_t mask) = ::inotify_add_watch;
    std::string zoneFile = "/etc/localtime";
};

// On the UI thread, once (a second call on the same thread gives true and changes nothing):
// starts watching. False, with a line on standard error, when neither the clock nor the zone can
// be watched, or when the thread watches as many descriptors as it can already.
bool watchTimeChanges(const TimeChangeSystem& system = {});
// On the thread that watches: stops and closes the descriptors.
void stopWatchingTimeChanges();

}  // namespace platform

namespace platform_impl {
// Posts WM_TIMECHANGE (wParam and lParam 0) to every top-level window of the process.
void postTimeChange();
}  // namespace platform_impl
