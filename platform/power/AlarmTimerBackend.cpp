// CLOCK_REALTIME_ALARM: a timer that brings the machine out of suspend to RAM. It needs
// CAP_WAKE_ALARM; without an RTC that can wake the kernel refuses it (EOPNOTSUPP or EINVAL).
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "power/WakeAlarmBackend.h"

namespace platform_impl {
namespace {

class AlarmTimerBackend : public AlarmBackend {
  public:
    explicit AlarmTimerBackend(const AlarmContext& context) : context_(context) {}
    ~AlarmTimerBackend() override { cancel(); }
    const char* name() const override { return "alarmtimer"; }

    bool set(int64_t utc, bool quiet) override {
        cancel();
        const auto& sys = context_.system;
        fd_ = sys.timerfdCreate(CLOCK_REALTIME_ALARM, TFD_NONBLOCK | TFD_CLOEXEC);
        itimerspec at{};
        at.it_value.tv_sec = time_t(utc);
        if (fd_ < 0 || sys.timerfdSetTime(fd_, TFD_TIMER_ABSTIME, &at, nullptr) != 0) {
            const int error = errno;
            if (!quiet) alarmLog(context_.label, "alarm timer not usable (%s)", std::strerror(error));
            cancel();
            errno = error;
            return false;
        }
        // The descriptor is the alarm: it stays open while armed.
        alarmLog(context_.label, "alarm timer armed for %lld UTC", (long long)utc);
        return true;
    }

    void cancel() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    AlarmContext context_;
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<AlarmBackend> makeAlarmTimerBackend(const AlarmContext& context) {
    return std::make_unique<AlarmTimerBackend>(context);
}

}  // namespace platform_impl
