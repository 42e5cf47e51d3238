/*
 * Wall time has one source, WallClock::now(), which the seconds and FILETIME readings convert; the
 * local-time functions only translate the value they are given, by the process's zone.
 */
#include "clock/WallClock.h"

#include <time.h>

#include <cerrno>

#include "clock/ManualClockState.h"
#include "clock/TimeChange.h"

namespace platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeEpochOffsetS = 11644473600;

}  // namespace

WallClock::time_point WallClock::now() {
    if (platform_impl::manual::installed())
        return time_point(duration(platform_impl::manual::now() + platform_impl::manual::wallOffset()));
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return time_point(duration(int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec));
}

int64_t systemTimeSeconds() {
    // floor rounds down where a plain division would go toward zero: half a second before 1970
    // gives -1, not 0.
    return std::chrono::floor<std::chrono::seconds>(WallClock::now().time_since_epoch()).count();
}

uint64_t fileTimeTicksOf(WallClock::time_point utc) {
    const int64_t ns = utc.time_since_epoch().count();
    // The 1970 epoch itself, ns = 0, gives 116444736000000000 ticks.
    return uint64_t((kFileTimeEpochOffsetS * 10000000) + ns / 100);
}

FILETIME systemTimeAsFileTime() {
    return fileTimeFromTicks(fileTimeTicksOf(WallClock::now()));
}

bool localTimeOf(int64_t utcSeconds, std::tm* local) {
    const time_t t = time_t(utcSeconds);
    return local && localtime_r(&t, local) != nullptr;
}

std::optional<int64_t> utcOfLocalTime(const std::tm& local) {
    // mktime normalises the fields of its argument in place, so it gets a copy.
    std::tm copy = local;
    copy.tm_isdst = -1;
    errno = 0;
    const time_t t = mktime(&copy);
    // -1 is also 1969-12-31 23:59:59 UTC: only errno tells them apart.
    if (t == time_t(-1) && errno != 0) return std::nullopt;
    return int64_t(t);
}

bool setManualWallClock(WallClock::time_point utc) {
    if (!platform_impl::manual::installed()) return false;
    // Stores the difference that makes now() return `utc` at this instant: 1000 asked for at
    // manual time 400 stores 600. This comes before the post, so a receiver that reads the clock
    // sees the new time.
    platform_impl::manual::setWallOffset(utc.time_since_epoch().count() - platform_impl::manual::now());
    platform_impl::postTimeChange();
    return true;
}

}  // namespace platform
