/*
 * Keeps an optional pretended version under a mutex and reports 10.0 of the NT family while none
 * is set.
 */
#include "version/OsVersion.h"

#include <mutex>

namespace platform {
namespace {
std::mutex versionMutex;
std::optional<OsVersion> pretended;
}  // namespace

OsVersion osVersion() {
    std::lock_guard lock(versionMutex);
    return pretended.value_or(OsVersion{10, 0, true});
}

void setOsVersion(std::optional<OsVersion> version) {
    std::lock_guard lock(versionMutex);
    pretended = version;
}

}  // namespace platform
