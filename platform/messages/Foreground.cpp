/*
 * Takes requests to raise a window: one for another process goes to remoteForeground, one for a
 * live window here is recorded and passed to the installed handler. Recording comes first, so
 * lastForegroundRequest names the window even when no handler is set.
 */
#include "messages/Foreground.h"

#include <atomic>
#include <mutex>

#include "messages/CrossProcess.h"
#include "messages/WindowTable.h"

namespace platform_impl {
namespace {

struct Foreground {
    std::mutex mutex;
    platform::ForegroundHandler handler;
    std::atomic<uint64_t> last{0};
};

Foreground& foreground() {
    static Foreground* f = new Foreground;
    return *f;
}

}  // namespace

void bringToFront(platform::HWND hwnd) {
    auto& f = foreground();
    f.last = idOf(hwnd);
    platform::ForegroundHandler handler;
    {
        // Copied under the lock but called after it is released, so a handler may call
        // setForegroundHandler itself without deadlock.
        std::lock_guard lock(f.mutex);
        handler = f.handler;
    }
    if (handler) handler(hwnd);
}

}  // namespace platform_impl

namespace platform {

bool SetForegroundWindow(HWND hwnd) {
    if (platform_impl::isRemote(hwnd)) return platform_impl::remoteForeground(hwnd);
    auto w = platform_impl::lookupWindow(hwnd);
    if (!w || !w->alive.load()) return false;
    platform_impl::bringToFront(hwnd);
    return true;
}

ForegroundHandler setForegroundHandler(ForegroundHandler handler) {
    auto& f = platform_impl::foreground();
    std::lock_guard lock(f.mutex);
    std::swap(f.handler, handler);
    return handler;
}

HWND lastForegroundRequest() {
    return platform_impl::handleOf(platform_impl::foreground().last.load());
}

}  // namespace platform
