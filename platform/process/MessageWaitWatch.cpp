#include "process/MessageWaitWatch.h"

#include <sys/epoll.h>

#include "clock/Waiter.h"
#include "messages/ThreadQueue.h"

namespace platform_impl {

bool watchInMessageWait(int fd, std::function<void()> onReadable) {
    if (!currentWaiter()->watch(fd, std::move(onReadable))) return false;
    // The queue's descriptor is an epoll set: another loop polling it wakes for this one too.
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(currentQueue().eventFd(), EPOLL_CTL_ADD, fd, &ev);
    return true;
}

}  // namespace platform_impl
