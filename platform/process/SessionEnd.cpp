/*
 * Turns the session's stop signals into window messages on the UI thread. initProcess blocks the
 * signals and hands a signal descriptor to the message wait, which calls onSessionSignal when it
 * becomes readable. The first signal taken there restores the default actions and queues the
 * closing messages, and the next one kills the process. The blocking has to come before other
 * threads start, because threads inherit the mask and a signal goes to whichever thread leaves it
 * open.
 */
#include "process/SessionEnd.h"

#include <dirent.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "messages/MessageNumbers.h"
#include "messages/MessageQueue.h"
#include "messages/ThreadQueue.h"
#include "messages/WindowTable.h"
#include "process/MessageWaitWatch.h"

namespace platform_impl {
namespace {

using namespace platform;

constexpr int kSessionSignals[] = {SIGTERM, SIGHUP, SIGINT};

sigset_t sessionSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSessionSignals)
        sigaddset(&set, sig);
    return set;
}

// Stays -1 until initProcess has a descriptor, which is also how a second call knows that the
// setup is done.
std::atomic<int> signalFd{-1};
bool ending = false;  // UI thread only

// From now on a session signal ends the process as its default does: the UI thread takes it.
void letTheNextSignalEnd() {
    // The default action goes in before the unblocking, because a signal already pending is
    // delivered at that moment and must find it in place.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig : kSessionSignals)
        sigaction(sig, &byDefault, nullptr);
    const sigset_t set = sessionSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Raising the signal lets the parent see a death by that signal. The exit status is the fallback
// in the shell's form, for example 128 + 15 = 143 for SIGTERM.
[[noreturn]] void endAtOnce(int sig) {
    letTheNextSignalEnd();
    raise(sig);
    _exit(128 + sig);
}

void endSession() {
    // The shared pointers keep the windows alive through the three passes below, which run one
    // message at a time over the whole list.
    std::vector<std::shared_ptr<Window>> topLevel;
    for (auto& w : allWindows())
        if (w->parent == 0 && w->alive.load()) topLevel.push_back(w);
    if (topLevel.empty()) {
        PostQuitMessage(0);
        return;
    }
    std::reverse(topLevel.begin(), topLevel.end());
    // Queued as sends from outside: each window's thread handles them where it reads messages,
    // before anything posted, so WM_CLOSE comes after both.
    auto sendTo = [](const Window& w, UINT message, WPARAM wParam) {
        w.queue->send(std::make_shared<SendRecord>(handleOf(w.id), message, wParam, 0));
    };
    for (const auto& w : topLevel)
        sendTo(*w, WM_QUERYENDSESSION, 0);
    for (const auto& w : topLevel)
        sendTo(*w, WM_ENDSESSION, 1);
    for (const auto& w : topLevel)
        PostMessage(handleOf(w->id), WM_CLOSE, 0, 0);
}

void onSessionSignal() {
    signalfd_siginfo infos[4];
    for (;;) {
        const ssize_t n = read(signalFd, infos, sizeof infos);
        if (n < 0 && errno == EINTR) continue;
        // The descriptor does not block, so a read with nothing pending fails and ends the loop
        // here.
        if (n < ssize_t(sizeof infos[0])) return;
        for (size_t i = 0; i < size_t(n) / sizeof infos[0]; ++i) {
            // Two signals fetched by one read also count as first and second: with SIGTERM and
            // SIGINT both pending, the process ends before the queued messages are handled.
            if (ending) endAtOnce(int(infos[i].ssi_signo));
            ending = true;
            letTheNextSignalEnd();
            endSession();
        }
    }
}

// Whether every other thread of the process blocks the session's signals (as every thread
// started after initProcess does).
bool othersBlockTheSignals() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return true;
    const std::string self = std::to_string(gettid());
    bool all = true;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.' || self == e->d_name) continue;
        // A thread that has ended since the listing gives no lines and so does not count against
        // the result.
        std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) != 0) continue;
            // The mask is hexadecimal with signal n at bit n - 1, so SIGHUP (1), SIGINT (2) and
            // SIGTERM (15) together need the bits 0x4003.
            const unsigned long long blocked = std::strtoull(line.c_str() + 7, nullptr, 16);
            for (int sig : kSessionSignals)
                if (!(blocked & (1ull << (sig - 1)))) all = false;
        }
    }
    closedir(tasks);
    return all;
}

}  // namespace
}  // namespace platform_impl

namespace platform {

bool initProcess() {
    using namespace platform_impl;
    if (signalFd >= 0) return true;
    const sigset_t set = sessionSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // else nothing would ever take them
        std::fprintf(stderr,
                     "initProcess: no signal descriptor (%s); the signals end the process as before\n",
                     std::strerror(errno));
        return false;
    }
    // Stored before the watch is added, since the callback reads from signalFd.
    signalFd = fd;
    watchInMessageWait(fd, &onSessionSignal);
    if (othersBlockTheSignals()) return true;
    std::fprintf(stderr,
                 "initProcess: a thread started before it can still take SIGTERM, SIGHUP or SIGINT\n");
    return false;
}

}  // namespace platform
