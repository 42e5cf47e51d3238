#pragma once
// Inside the platform library only: the window objects behind handles.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "messages/WindowTypes.h"

namespace platform_impl {

class ThreadQueue;

struct Window {
    uint64_t id = 0;
    uint32_t ownerTid = 0;
    std::shared_ptr<ThreadQueue> queue;  // the owner's
    uint64_t parent = 0;
    int64_t createdNs = 0;  // real boot time: FindWindow's newest first holds across processes
    // Cleared (under the queue's lock) once the window is destroyed; posts check it there.
    std::atomic<bool> alive{true};
    bool destroying = false;  // owner thread only

    mutable std::mutex mutex;  // guards what follows
    std::string className;
    std::string caption;
    platform::RECT rect;
    bool visible = false;
    bool enabled = true;
    platform::WNDPROC proc = nullptr;
    platform::LONG_PTR userData = 0;
    uint64_t nativeId = 0;
    std::vector<uint64_t> children;

    platform::WNDPROC currentProc() const {
        std::lock_guard lock(mutex);
        return proc;
    }
};

inline platform::HWND handleOf(uint64_t id) {
    return reinterpret_cast<platform::HWND>(uintptr_t(id));
}
inline uint64_t idOf(platform::HWND hwnd) {
    return reinterpret_cast<uintptr_t>(hwnd);
}

// A handle is the owner's process id (22 bits: pids stay below 2^22) above a serial of 41 bits
// that starts at a random point in each process, so a stale handle of an ended process does not
// name a window of a later process with the same id. The top bit stays clear, so no handle is -1.
inline constexpr int kSerialBits = 41;
inline uint32_t processOfHandle(platform::HWND hwnd) {
    return uint32_t(idOf(hwnd) >> kSerialBits);
}
// This process's id as handles carry it (kept up to date across fork).
uint32_t ownProcessId();
// A handle that names a window of another process (or nothing at all).
inline bool isRemote(platform::HWND hwnd) {
    return hwnd && processOfHandle(hwnd) != ownProcessId();
}

// Boot time in ns on the real clock, comparable between processes (the process clock may be a test's).
int64_t realNowNs();

// Gives the window its id (never used before) and its creation time, and enters it.
void addWindow(const std::shared_ptr<Window>& window);
void removeWindow(uint64_t id);
// The window a handle names while it has not been destroyed, else null.
std::shared_ptr<Window> lookupWindow(platform::HWND hwnd);
// Every window, oldest first.
std::vector<std::shared_ptr<Window>> allWindows();

// Thread end: the thread's windows go without calls of their procedures.
void dropWindowsOfThread(uint32_t tid);

// Class names and captions compare ignoring ASCII case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform_impl
