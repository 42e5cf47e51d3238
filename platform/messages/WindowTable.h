#pragma once
// Inside the platform library only: the window objects behind handles.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "messages/WindowTypes.h"

namespace platform_impl {

class ThreadQueue;

struct Window {
    uint64_t id = 0;
    uint32_t ownerTid = 0;
    std::shared_ptr<ThreadQueue> queue;  // the owner's
    uint64_t parent = 0;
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

// Gives the window its id (never used before) and enters it.
void addWindow(const std::shared_ptr<Window>& window);
void removeWindow(uint64_t id);
// The window a handle names while it has not been destroyed, else null.
std::shared_ptr<Window> lookupWindow(platform::HWND hwnd);
// Every window, oldest first.
std::vector<std::shared_ptr<Window>> allWindows();

// Thread end: the thread's windows go without calls of their procedures.
void dropWindowsOfThread(uint32_t tid);

}  // namespace platform_impl
