#include "clock/TimeChange.h"

#include <sys/epoll.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "clock/Waiter.h"
#include "messages/MessageQueue.h"
#include "messages/WindowTable.h"
#include "process/MessageWaitWatch.h"

namespace platform_impl {
namespace {

using platform::TimeChangeSystem;

// One watch per process, on the thread that started it (the UI thread).
struct Watch {
    TimeChangeSystem system;
    std::thread::id owner;
    int epollFd = -1;
    int timerFd = -1;
    int inotifyFd = -1;
    std::string zoneName;  // the zone file's name inside the watched folder
};
std::mutex watchMutex;
Watch* current = nullptr;  // under watchMutex; used by its owner thread only

// Far ahead, absolute: it never expires, it only gets cancelled when the clock is set.
bool armClockTimer(const Watch& w) {
    itimerspec far{};
    far.it_value.tv_sec = time_t(INT32_MAX);
    return w.system.timerfdSetTime(w.timerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) ==
           0;
}

// Reads the clock timer until it has nothing more; true when the clock was set.
bool clockWasSet(Watch& w) {
    bool set = false;
    for (;;) {
        uint64_t expirations;
        const ssize_t n = w.system.read(w.timerFd, &expirations, sizeof expirations);
        if (n >= 0) continue;
        if (errno == EINTR) continue;
        if (errno != ECANCELED) break;
        set = true;
        if (!armClockTimer(w)) {  // the cancel stays until it is armed again
            std::fprintf(stderr, "time changes: cannot re-arm the clock watch (%s)\n", std::strerror(errno));
            break;
        }
    }
    return set;
}

// Reads the folder's events until it has nothing more; true when the zone file was replaced or
// written. A removal alone is not a change yet: the new file follows.
bool zoneChanged(Watch& w) {
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = w.system.read(w.inotifyFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len && w.zoneName == e->name) changed = true;
            if (e->mask & IN_Q_OVERFLOW) changed = true;
            at += ssize_t(sizeof(inotify_event)) + e->len;
        }
    }
    return changed;
}

void onReadable() {
    Watch* w;
    {
        std::lock_guard lock(watchMutex);
        w = current;
    }
    if (!w) return;
    epoll_event events[2];
    bool changed = false;
    const int n = epoll_wait(w->epollFd, events, 2, 0);
    for (int i = 0; i < n; ++i) {
        if (events[i].data.fd == w->timerFd) changed |= clockWasSet(*w);
        if (events[i].data.fd == w->inotifyFd && zoneChanged(*w)) {
            tzset();
            changed = true;
        }
    }
    if (changed) postTimeChange();
}

void closeWatch(Watch& w) {
    for (int fd : {w.timerFd, w.inotifyFd, w.epollFd})
        if (fd >= 0) close(fd);
}

}  // namespace

void postTimeChange() {
    for (const auto& w : allWindows())
        if (w->parent == 0 && w->alive.load())
            platform::PostMessage(handleOf(w->id), platform::WM_TIMECHANGE, 0, 0);
}

}  // namespace platform_impl

namespace platform {

bool watchTimeChanges(const TimeChangeSystem& system) {
    using namespace platform_impl;
    {
        std::lock_guard lock(watchMutex);
        if (current) {
            if (current->owner == std::this_thread::get_id()) return true;
            std::fprintf(stderr, "time changes: already watched by another thread\n");
            return false;
        }
    }
    auto* w = new Watch;
    w->system = system;
    w->owner = std::this_thread::get_id();
    w->epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (w->epollFd < 0) {
        std::fprintf(stderr, "time changes: no epoll descriptor (%s)\n", std::strerror(errno));
        delete w;
        return false;
    }
    auto add = [&](int fd) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        return epoll_ctl(w->epollFd, EPOLL_CTL_ADD, fd, &ev) == 0;
    };

    w->timerFd = system.timerfdCreate(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (w->timerFd < 0 || !armClockTimer(*w) || !add(w->timerFd)) {
        std::fprintf(stderr, "time changes: the clock cannot be watched (%s)\n", std::strerror(errno));
        if (w->timerFd >= 0) close(w->timerFd);
        w->timerFd = -1;
    }

    const std::string& zone = system.zoneFile;
    const size_t slash = zone.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : zone.substr(0, slash);
    w->zoneName = slash == std::string::npos ? zone : zone.substr(slash + 1);
    w->inotifyFd = system.inotifyInit(IN_NONBLOCK | IN_CLOEXEC);
    if (w->inotifyFd < 0 ||
        system.inotifyAddWatch(w->inotifyFd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0 ||
        !add(w->inotifyFd)) {
        std::fprintf(stderr, "time changes: the zone %s cannot be watched (%s)\n", zone.c_str(),
                     std::strerror(errno));
        if (w->inotifyFd >= 0) close(w->inotifyFd);
        w->inotifyFd = -1;
    }

    if ((w->timerFd < 0 && w->inotifyFd < 0) || !watchInMessageWait(w->epollFd, &onReadable)) {
        if (w->timerFd >= 0 || w->inotifyFd >= 0)
            std::fprintf(stderr, "time changes: this thread watches too many descriptors already\n");
        closeWatch(*w);
        delete w;
        return false;
    }
    std::lock_guard lock(watchMutex);
    current = w;
    return true;
}

void stopWatchingTimeChanges() {
    using namespace platform_impl;
    Watch* w;
    {
        std::lock_guard lock(watchMutex);
        if (!current || current->owner != std::this_thread::get_id()) return;
        w = current;
        current = nullptr;
    }
    currentWaiter()->unwatch(w->epollFd);
    closeWatch(*w);  // closing also takes it out of the queue's epoll set
    delete w;
}

}  // namespace platform
