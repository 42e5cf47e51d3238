#pragma once
// SIGINT and SIGTERM during a run: the first ends the inputs in order, so that the stream is
// complete with its end code; a second ends the process at once. Both exit with 128 + the
// signal's number. The signals are blocked in every thread and taken by one watcher thread.

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace encodeDriver {

class Interrupts {
  public:
    // Call before any other thread starts, so that every thread inherits the blocked signals.
    explicit Interrupts(std::function<void()> onFirst);
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    // The first signal's number, 0 while none came.
    int signal() const { return signal_; }

  private:
    void watch();

    std::function<void()> onFirst_;
    std::atomic<int> signal_{0};
    std::atomic<bool> done_{false};
    sigset_t set_;
    std::thread thread_;
};

}  // namespace encodeDriver
