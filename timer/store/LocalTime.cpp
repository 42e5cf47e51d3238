#include "LocalTime.h"

#include <mutex>

#include "clock/WallClock.h"

namespace calendrix {

namespace {
std::mutex sourceLock;
LocalTimeSource& installed() {
    static LocalTimeSource source;
    return source;
}
}  // namespace

std::tm localNow() {
    LocalTimeSource source;
    {
        std::lock_guard lock(sourceLock);
        source = installed();
    }
    if (source) return source();
    // The platform's wall clock, so the manual clock of a test moves the stamp too.
    std::tm local{};
    platform::localTimeOf(platform::systemTimeSeconds(), &local);
    return local;
}

LocalTimeSource setLocalTimeSource(LocalTimeSource source) {
    std::lock_guard lock(sourceLock);
    LocalTimeSource previous = std::move(installed());
    installed() = std::move(source);
    return previous;
}

}  // namespace calendrix
