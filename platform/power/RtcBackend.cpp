// The RTC's wakealarm file: "0" clears what is set (the kernel refuses a new alarm over an armed
// one), then the alarm in the RTC's own seconds. An RTC that keeps local time (/etc/adjtime's
// third line "LOCAL") reads the local wall time as if it were UTC, so the value is shifted by the
// zone's offset. Only the value written here is ever cleared again.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>

#include "clock/WallClock.h"
#include "power/WakeAlarmBackend.h"

namespace platform_impl {
namespace {

std::string trimmed(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

class RtcBackend : public AlarmBackend {
  public:
    explicit RtcBackend(const AlarmContext& context) : context_(context) {}
    ~RtcBackend() override { cancel(); }
    const char* name() const override { return "rtc"; }
    bool outlivesProcess() const override { return true; }

    bool set(int64_t utc, bool quiet) override {
        cancel();
        const auto& sys = context_.system;
        const std::string& path = sys.rtcPath;
        const std::string value = std::to_string(utc + rtcOffset());
        if (!sys.writeFile(path, "0") || !sys.writeFile(path, value)) {
            const int error = errno;
            if (!quiet) alarmLog(context_.label, "cannot write %s (%s)", path.c_str(), std::strerror(error));
            errno = error;
            return false;
        }
        own_ = value;
        const auto back = sys.readFile(path);
        const std::string reads = back ? trimmed(*back) : std::string("nothing");
        alarmLog(context_.label, "%s set to %s for %lld UTC, reads back %s", path.c_str(), value.c_str(),
                 (long long)utc, reads.c_str());
        return true;
    }

    void cancel() override {
        if (own_.empty()) return;
        const auto& sys = context_.system;
        const auto now = sys.readFile(sys.rtcPath);
        const std::string holds = now ? trimmed(*now) : std::string();
        if (holds == own_) {
            if (!sys.writeFile(sys.rtcPath, "0"))
                alarmLog(context_.label, "cannot clear %s (%s)", sys.rtcPath.c_str(), std::strerror(errno));
        } else {
            alarmLog(context_.label, "%s holds %s, not ours (%s): left alone", sys.rtcPath.c_str(),
                     holds.empty() ? "nothing" : holds.c_str(), own_.c_str());
        }
        own_.clear();
    }

  private:
    // Seconds to add to UTC for the RTC's scale: the zone's offset now (what the RTC was set to)
    // when it keeps local time, else 0.
    int64_t rtcOffset() const {
        const auto adjtime = context_.system.readFile(context_.system.adjtimePath);
        if (!adjtime) return 0;
        std::istringstream lines(*adjtime);
        std::string line;
        int read = 0;
        while (read < 3 && std::getline(lines, line))
            ++read;
        if (read < 3 || trimmed(line) != "LOCAL") return 0;
        std::tm local{};
        if (!platform::localTimeOf(platform::systemTimeSeconds(), &local)) return 0;
        return local.tm_gmtoff;
    }

    AlarmContext context_;
    std::string own_;  // the value this backend wrote, while armed
};

}  // namespace

std::unique_ptr<AlarmBackend> makeRtcBackend(const AlarmContext& context) {
    return std::make_unique<RtcBackend>(context);
}

}  // namespace platform_impl
