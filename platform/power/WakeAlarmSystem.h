#pragma once
// What the wake alarm reaches outside: its system calls, files and bounds. Tests install their
// own, so none arms the real RTC or reads the machine's configuration.

#include <sys/timerfd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

struct WakeAlarmSystem {
    int (*timerfdCreate)(int clockId, int flags) = ::timerfd_create;
    int (*timerfdSetTime)(int fd, int flags, const itimerspec* value, itimerspec* old) = ::timerfd_settime;
    // Replaces the file's text; false with errno set.
    std::function<bool(const std::string& path, const std::string& text)> writeFile;
    // The file's text; none with errno set.
    std::function<std::optional<std::string>(const std::string& path)> readFile;
    std::string rtcPath = "/sys/class/rtc/rtc0/wakealarm";  // the configuration's `rtc` wins
    std::string adjtimePath = "/etc/adjtime";
    std::string userConfig;  // empty: $XDG_CONFIG_HOME (else ~/.config) /pellix/wakealarm.conf
    std::string systemConfig = "/etc/pellix/wakealarm.conf";
    uint32_t commandTimeoutMs = 10000;

    WakeAlarmSystem();
};

// Alarms made from now on use `system`; none puts back the real one.
void setWakeAlarmSystem(std::optional<WakeAlarmSystem> system);

}  // namespace platform
