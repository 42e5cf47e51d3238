#include "Interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace encodeDriver {

namespace {

// SIGINT and SIGTERM, but for one the process was started to ignore (a background job of a
// script ignores SIGINT): that choice of the parent stands.
sigset_t interruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM}) {
        struct sigaction now;
        if (sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&set, s);
    }
    return set;
}

}  // namespace

Interrupts::Interrupts(std::function<void()> onFirst) : onFirst_(std::move(onFirst)) {
    set_ = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    thread_ = std::thread([this] { watch(); });
}

Interrupts::~Interrupts() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
}

void Interrupts::watch() {
    const timespec step{0, 100 * 1000 * 1000};
    while (!done_) {
        const int s = sigtimedwait(&set_, nullptr, &step);
        if (s <= 0) continue;
        if (signal_ != 0) {
            static const char text[] = "quenmark-encode: interrupted again: stopping at once\n";
            [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text, sizeof text - 1);
            ::_exit(128 + s);
        }
        signal_ = s;
        onFirst_();
    }
}

}  // namespace encodeDriver
