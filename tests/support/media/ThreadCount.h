#pragma once
// The process's thread count, for soaks that prove a graph's threads all end with it.
//
// The count before a soak is the one reached once idle pool threads are let go
// (`IdleThreadCount`); after it, no more threads than that may be left.

#include <dirent.h>
#include <gst/gst.h>

#include <chrono>
#include <thread>

namespace testsupport {

inline int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The count once it is down to `target` (or after about twenty seconds on a loaded machine): GLib
// keeps finished streaming threads for reuse a while, and they are let go here.
inline int SettledThreadCount(int target) {
    int n = ThreadCount();
    for (int i = 0; i < 1000 && n > target; ++i) {
        g_thread_pool_stop_unused_threads();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        n = ThreadCount();
    }
    return n;
}

// The count with the pool's idle threads let go, for the start of a soak.
inline int IdleThreadCount() {
    g_thread_pool_stop_unused_threads();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ThreadCount();
}

}  // namespace testsupport
