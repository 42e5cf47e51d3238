#pragma once
// The wake alarm: a point in UTC at which the machine leaves standby, as a resuming waitable
// timer does. Setting one arms it and returns; nothing waits in a thread. The first backend that
// works is used unless one is configured:
//   alarmtimer  a CLOCK_REALTIME_ALARM timer, held open while armed (needs CAP_WAKE_ALARM);
//               wakes from suspend to RAM
//   rtc         the RTC's wakealarm file (needs write access); may also wake from hibernation
//               or power-off, depending on the board
//   command     a configured command line (%t: epoch seconds UTC, %T: local
//               "YYYY-MM-DD HH:MM:SS"), with an optional cancel command
//   none        said once in the log; setting fails and the program goes on
// and `fake`, chosen by PELLIX_WAKE_ALARM=fake, which only records (FakeWakeAlarm.h).
// PELLIX_WAKE_ALARM may also name any of the others. The configuration is
// $XDG_CONFIG_HOME/pellix/wakealarm.conf, else /etc/pellix/wakealarm.conf (WakeAlarmConfig.h).
// Alarms of the backends that outlive the process (rtc, command) are cancelled when the object
// goes and at exit.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class WakeAlarm {
  public:
    // `label` names the alarm in the log.
    explicit WakeAlarm(std::string label);
    ~WakeAlarm();  // cancels
    WakeAlarm(const WakeAlarm&) = delete;
    WakeAlarm& operator=(const WakeAlarm&) = delete;

    // Arms the alarm for `utcSeconds` (replacing what it held); false, with a line in the log,
    // when no backend could arm it.
    bool set(int64_t utcSeconds);
    // Takes back what this alarm armed; false when it held none.
    bool cancel();
    // Set, not cancelled, and its time not yet come on the wall clock.
    bool armed() const;
    const std::string& label() const;
    // The backend in use since the first set ("alarmtimer", "rtc", "command", "none", "fake");
    // empty before.
    std::string backend() const;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
