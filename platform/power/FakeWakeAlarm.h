#pragma once
// The fake wake alarm (PELLIX_WAKE_ALARM=fake): it arms nothing and records every set and cancel
// with the wall-clock time it came at, also as lines of a file when PELLIX_WAKE_ALARM_RECORD
// names one ("set|cancel <TAB> alarm UTC seconds <TAB> at UTC seconds <TAB> label"). With the
// manual clock a test can then suspend until the earliest armed alarm.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct WakeAlarmRecord {
    std::string what;  // "set" or "cancel"
    std::string label;
    int64_t alarmUtc;  // what was set, or what was cancelled
    int64_t atUtc;     // the wall clock at the call
};

std::vector<WakeAlarmRecord> fakeWakeAlarmRecords();
void clearFakeWakeAlarmRecords();

// A standby that the earliest armed fake alarm ends: the manual clock (wall and boot time) moves
// on to its time. False, moving nothing, without the manual clock or with no fake alarm armed.
bool suspendUntilWake();

}  // namespace platform
