#include "process/ChildReaper.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform_impl {

ProcessObject::~ProcessObject() {
    if (pidfd >= 0) close(pidfd);
}

namespace {

// What a collected child leaves: its exit status, or 128 + the signal that ended it (as a shell
// reports it). A status that another wait of the process took first is unknown.
constexpr uint32_t kUnknownExit = 0xFFFFFFFFu;

uint32_t exitCodeOf(int status) {
    if (WIFEXITED(status)) return uint32_t(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return uint32_t(128 + WTERMSIG(status));
    return kUnknownExit;
}

class Reaper {
  public:
    Reaper() : epollFd_(epoll_create1(EPOLL_CLOEXEC)), stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kStopKey;
        if (epollFd_ >= 0 && stopFd_ >= 0) epoll_ctl(epollFd_, EPOLL_CTL_ADD, stopFd_, &ev);
    }

    void add(const std::shared_ptr<ProcessObject>& child) {
        std::lock_guard lock(mutex_);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = uint64_t(child->pid);
        const bool watched = child->pidfd >= 0 && epoll_ctl(epollFd_, EPOLL_CTL_ADD, child->pidfd, &ev) == 0;
        children_[child->pid] = Entry{child, watched};
        if (!watched) ++unwatched_;
        if (running_ || stopping_) return;
        if (thread_.joinable()) thread_.join();  // the last one has returned or is returning
        running_ = true;
        owner_ = getpid();
        thread_ = std::thread(&Reaper::run, this);
        pthread_setname_np(thread_.native_handle(), "pellix-reaper");
    }

    // At exit: the thread stops (children still running are left to run on) and is joined.
    void stop() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            if (owner_ != getpid()) return;  // a forked copy: the thread is not ours
            stopping_ = true;
            thread = std::move(thread_);
        }
        uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof one);
        if (thread.joinable()) thread.join();
    }

  private:
    static constexpr uint64_t kStopKey = ~uint64_t(0);

    struct Entry {
        std::shared_ptr<ProcessObject> child;
        bool watched;  // its pidfd is in the epoll set; else it is asked by pid in turn
    };

    void run() {
        epoll_event events[16];
        for (;;) {
            int timeout;
            {
                std::lock_guard lock(mutex_);
                timeout = unwatched_ > 0 ? 50 : -1;
            }
            const int n = epoll_wait(epollFd_, events, 16, timeout);
            std::vector<pid_t> due;
            for (int i = 0; i < n; ++i) {
                if (events[i].data.u64 == kStopKey) return;
                due.push_back(pid_t(events[i].data.u64));
            }
            {
                std::lock_guard lock(mutex_);
                if (unwatched_ > 0)
                    for (const auto& [pid, entry] : children_)
                        if (!entry.watched) due.push_back(pid);
            }
            for (pid_t pid : due)
                collect(pid);
            std::lock_guard lock(mutex_);
            if (children_.empty() || stopping_) {
                running_ = false;
                return;
            }
        }
    }

    void collect(pid_t pid) {
        int status = 0;
        pid_t r;
        while ((r = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (r == 0) return;  // not ended yet
        std::shared_ptr<ProcessObject> child;
        {
            std::lock_guard lock(mutex_);
            auto it = children_.find(pid);
            if (it == children_.end()) return;
            child = std::move(it->second.child);
            // An ended child's pidfd stays readable: out of the set, or the thread would spin.
            if (it->second.watched)
                epoll_ctl(epollFd_, EPOLL_CTL_DEL, child->pidfd, nullptr);
            else
                --unwatched_;
            children_.erase(it);
        }
        std::lock_guard lock(dispatchMutex());
        child->exitCode = r == pid ? exitCodeOf(status) : kUnknownExit;
        child->ended = true;
        child->wakeWaiters();
    }

    std::mutex mutex_;
    std::unordered_map<pid_t, Entry> children_;
    int unwatched_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    pid_t owner_ = 0;
    std::thread thread_;
    const int epollFd_;
    const int stopFd_;
};

Reaper& reaper() {
    static Reaper* r = [] {
        auto* made = new Reaper;  // never destroyed: a forked copy must not join our thread
        std::atexit([] { reaper().stop(); });
        return made;
    }();
    return *r;
}

}  // namespace

void reapWhenEnded(const std::shared_ptr<ProcessObject>& child) {
    reaper().add(child);
}

}  // namespace platform_impl
