#include "LocalTime.h"

#include <mutex>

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
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

LocalTimeSource setLocalTimeSource(LocalTimeSource source) {
    std::lock_guard lock(sourceLock);
    LocalTimeSource previous = std::move(installed());
    installed() = std::move(source);
    return previous;
}

}  // namespace calendrix
