/*
 * Tells how many bytes can be written at a path, asking the installed source or, when there is
 * none, statvfs. The source is shared by the whole process behind one lock.
 */
#include "FreeSpace.h"

#include <sys/statvfs.h>

#include <mutex>

namespace calendrix {

namespace {

std::mutex sourceLock;
FreeSpaceSource& installed() {
    static FreeSpaceSource source;
    return source;
}

std::optional<uint64_t> statvfsFree(const std::string& path) {
    struct statvfs fs {};
    if (path.empty() || statvfs(path.c_str(), &fs) != 0) return std::nullopt;
    return static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
}

}  // namespace

std::optional<uint64_t> freeBytes(const std::string& path) {
    FreeSpaceSource source;
    {
        // Copied under the lock but called outside it, so a source may itself call
        // setFreeSpaceSource without deadlock.
        std::lock_guard lock(sourceLock);
        source = installed();
    }
    return source ? source(path) : statvfsFree(path);
}

FreeSpaceSource setFreeSpaceSource(FreeSpaceSource source) {
    std::lock_guard lock(sourceLock);
    FreeSpaceSource previous = std::move(installed());
    installed() = std::move(source);
    return previous;
}

}  // namespace calendrix
