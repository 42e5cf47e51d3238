#include "messages/InputIdle.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>

#include "clock/Waiter.h"
#include "messages/CrossProcess.h"
#include "messages/Endpoint.h"
#include "waits/Wait.h"

namespace platform_impl {

void noteInputIdle() {
    static std::atomic<bool> said{false};
    if (said.load(std::memory_order_relaxed) || said.exchange(true)) return;
    endpoint::inputIdle();
}

}  // namespace platform_impl

namespace platform {

uint32_t WaitForInputIdle(uint32_t processId, uint32_t timeoutMs) {
    using namespace platform_impl;
    auto deadline = deadlineAfterMs(timeoutMs);
    int pidFd = openProcessFd(processId);
    if (pidFd < 0) return WAIT_FAILED;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{pidFd};
    pollfd ended{pidFd, POLLIN, 0};
    wire::Frame now = wire::frame(wire::kIdleWait, 0);
    now.flags = wire::kIdleNow;
    for (;;) {
        if (poll(&ended, 1, 0) > 0) return WAIT_FAILED;
        // Asked at once first, so a timeout of 0 still gets the answer of a program that is idle.
        if (endpoint::await(endpoint::call(processId, now, true))) return 0;
        auto call = endpoint::call(processId, wire::frame(wire::kIdleWait, 0), false);
        if (!waitForAnswer(call, false, deadline)) {
            endpoint::cancel(call);
            return WAIT_TIMEOUT;
        }
        if (call->delivered()) return 0;
        if (deadline && nowNs() >= *deadline) return WAIT_TIMEOUT;
        // No endpoint yet (the program has not read its queue), or it is ending: look again soon.
        if (poll(&ended, 1, 5) > 0) return WAIT_FAILED;
    }
}

}  // namespace platform
