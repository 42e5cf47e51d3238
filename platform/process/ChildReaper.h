#pragma once
// Inside the platform library only: a started child as its handles see it, and the process-wide
// reaper that collects every child when it ends, whether handles to it are still open or not,
// so no zombie stays. It waits for exactly the children started here (by their pidfds), never
// for any child: other waits for children in the process (tests, media helpers) keep working,
// and SIGCHLD keeps its default. Its thread runs only while children of ours run.

#include <sys/types.h>

#include <cstdint>
#include <memory>

#include "waits/KernelObject.h"
#include "waits/Thread.h"

namespace platform_impl {

class ProcessObject : public KernelObject {
  public:
    ProcessObject(pid_t pid, int pidfd) : pid(pid), pidfd(pidfd) {}
    ~ProcessObject() override;
    bool signalled() const override { return ended; }

    const pid_t pid;
    const int pidfd;                             // -1 when none could be opened (then the reaper asks by pid)
    bool ended = false;                          // under dispatchMutex()
    uint32_t exitCode = platform::STILL_ACTIVE;  // under dispatchMutex(), until it ended
};

// Takes the child into the reaper's care. The object is signalled once the child is collected.
void reapWhenEnded(const std::shared_ptr<ProcessObject>& child);

}  // namespace platform_impl
