#pragma once
// Inside the platform library only: one way of arming the wake alarm.

#include <cstdint>
#include <memory>
#include <string>

#include "power/WakeAlarmConfig.h"
#include "power/WakeAlarmSystem.h"

namespace platform_impl {

struct AlarmContext {
    platform::WakeAlarmSystem system;
    WakeAlarmConfig config;
    std::string label;
};

class AlarmBackend {
  public:
    virtual ~AlarmBackend() = default;
    virtual const char* name() const = 0;
    // Arms `utc`, replacing what this backend armed; false (with errno or a log line) when it
    // cannot. `quiet`: a failure only means the next backend is tried.
    virtual bool set(int64_t utc, bool quiet) = 0;
    // Takes back what this backend armed.
    virtual void cancel() = 0;
    // Whether an armed alarm would stay after the process.
    virtual bool outlivesProcess() const { return false; }
};

std::unique_ptr<AlarmBackend> makeAlarmTimerBackend(const AlarmContext& context);
std::unique_ptr<AlarmBackend> makeRtcBackend(const AlarmContext& context);
std::unique_ptr<AlarmBackend> makeCommandBackend(const AlarmContext& context);
std::unique_ptr<AlarmBackend> makeFakeBackend(const AlarmContext& context);

// A line "wake alarm <label>: ..." on standard error.
void alarmLog(const std::string& label, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform_impl
