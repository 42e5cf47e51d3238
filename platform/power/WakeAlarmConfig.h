#pragma once
// Inside the platform library only: the wake alarm's configuration file, lines "key = value",
// '#' starting a comment:
//   backend = alarmtimer | rtc | command | none     (else the first that works)
//   rtc = /sys/class/rtc/rtc0/wakealarm
//   command = /usr/local/bin/set-wake %t             (%t, %T, %% expanded in each argument)
//   cancel = /usr/local/bin/set-wake --clear
// Never the registry: other users may write the machine's store, and the command runs as the
// timer program's user. So the file is refused when anyone but its owner may write it, and when
// its owner is neither the user nor root (for the one in /etc: when it is not root's).

#include <string>

#include "power/WakeAlarmSystem.h"

namespace platform_impl {

struct WakeAlarmConfig {
    std::string backend;
    std::string rtcPath;
    std::string command;
    std::string cancelCommand;
};

// The user's file when it exists, else the system's; empty when neither does or the one found
// is refused or unreadable (said in the log).
WakeAlarmConfig readWakeAlarmConfig(const platform::WakeAlarmSystem& system);

}  // namespace platform_impl
