/*
 * Keeps the process-wide system call table and stream element name behind one mutex. Readers get
 * copies, so no lock is held during a device call and a later change does not reach a table
 * already copied.
 */
#include "V4l2SystemCalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace devices {
namespace {

int realOpen(const char* path, int flags) {
    return ::open(path, flags | O_CLOEXEC);
}
int realClose(int fd) {
    return ::close(fd);
}
int realIoctl(int fd, unsigned long request, void* argument) {
    int r;
    // An ioctl interrupted by a signal is repeated; any other failure goes back to the caller.
    do {
        r = ::ioctl(fd, request, argument);
    } while (r == -1 && errno == EINTR);
    return r;
}

struct State {
    std::mutex mutex;
    V4l2SystemCalls calls{realOpen, realClose, realIoctl};
    std::string factory = "v4l2src";
};

State& state() {
    static State s;
    return s;
}

}  // namespace

V4l2SystemCalls CurrentV4l2SystemCalls() {
    std::lock_guard lock(state().mutex);
    return state().calls;
}

void SetV4l2SystemCalls(const V4l2SystemCalls& calls) {
    std::lock_guard lock(state().mutex);
    state().calls = calls;
}

void ResetV4l2SystemCalls() {
    std::lock_guard lock(state().mutex);
    state().calls = {realOpen, realClose, realIoctl};
}

std::string V4l2StreamFactory() {
    std::lock_guard lock(state().mutex);
    return state().factory;
}

void SetV4l2StreamFactory(const char* factory) {
    std::lock_guard lock(state().mutex);
    // Null restores the default element.
    state().factory = factory ? factory : "v4l2src";
}

}  // namespace devices
