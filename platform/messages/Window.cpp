/*
 * Creates, finds, changes and destroys windows, and runs their procedures. A handle is resolved
 * either through this process's window table or, for queries about another process's window,
 * through a request to its owner; calls that change a window consult the table alone, so they fail
 * for foreign handles. The state that changes during a window's life is guarded by that window's
 * own mutex, which is released before a message goes out, because the procedure may call back into
 * these functions. Creation enters the window in the table before WM_CREATE, and destruction takes
 * it out after WM_NCDESTROY.
 */
#include "messages/Window.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "messages/CrossProcess.h"
#include "messages/Endpoint.h"
#include "messages/MessageNumbers.h"
#include "messages/SendMessage.h"
#include "messages/ThreadQueue.h"
#include "messages/WindowTable.h"
#include "waits/Thread.h"

namespace platform_impl {

// The procedure pointer is copied under the window's lock and called without it. Holding the
// non-recursive mutex during the call would deadlock as soon as the procedure read its own caption
// or rectangle. A window without a procedure answers 0.
platform::LRESULT callProcedure(const Window& window, platform::UINT message, platform::WPARAM wParam,
                                platform::LPARAM lParam) {
    platform::WNDPROC proc = window.currentProc();
    return proc ? proc(handleOf(window.id), message, wParam, lParam) : 0;
}

namespace {

using namespace platform;

// A window of the calling thread, else null.
std::shared_ptr<Window> ownWindow(HWND hwnd) {
    // The table holds this process's windows only, so a handle from another process gives null
    // here too.
    auto w = lookupWindow(hwnd);
    return w && w->ownerTid == GetCurrentThreadId() ? w : nullptr;
}

// Works depth first: the window hears WM_DESTROY, then its children go, then it hears
// WM_NCDESTROY. The handle still resolves during both messages, so the procedure can fetch its
// user data one last time. The caller's shared pointer keeps the object valid for the steps after
// removeWindow.
void destroyTree(const std::shared_ptr<Window>& w) {
    // Set before the first message, so that a procedure calling DestroyWindow from WM_DESTROY gets
    // false instead of starting a second teardown, and CreateWindow refuses new children.
    w->destroying = true;
    callProcedure(*w, WM_DESTROY, 0, 0);
    std::vector<uint64_t> children;
    {
        // The list is copied because each child's own teardown locks this mutex and erases itself
        // from the original; walking that one would deadlock or invalidate the loop.
        std::lock_guard lock(w->mutex);
        children = w->children;
    }
    for (uint64_t id : children) {
        auto child = lookupWindow(handleOf(id));
        // A sibling's procedure may have destroyed this child already, or the child may be further
        // up the call stack, having destroyed its parent from its own WM_DESTROY.
        if (child && !child->destroying) destroyTree(child);
    }
    callProcedure(*w, WM_NCDESTROY, 0, 0);
    w->queue->windowGone(*w);
    removeWindow(w->id);
    if (auto parent = lookupWindow(handleOf(w->parent))) {
        std::lock_guard lock(parent->mutex);
        std::erase(parent->children, w->id);
    }
}

// Top-level windows of this process passing the names, newest first (with `newestOnly` just one).
std::vector<ListedWindow> localTopLevel(const char* className, const char* caption, bool newestOnly) {
    std::vector<ListedWindow> found;
    auto windows = allWindows();
    // Serials count up, so walking the table backwards meets the newest window first and the first
    // match is enough for `newestOnly`.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const Window& w = **it;
        if (w.parent || !w.alive.load()) continue;
        std::lock_guard lock(w.mutex);
        if (className && !equalsIgnoringCase(w.className, className)) continue;
        if (caption && !equalsIgnoringCase(w.caption, caption)) continue;
        found.push_back({handleOf(w.id), w.createdNs});
        if (newestOnly) break;
    }
    return found;
}

// This process's top-level windows and every other process's, newest first.
std::vector<ListedWindow> allTopLevel(const char* className, const char* caption, bool newestOnly) {
    auto found = localTopLevel(className, caption, newestOnly);
    auto remote = remoteTopLevel(className, caption, newestOnly);
    found.insert(found.end(), remote.begin(), remote.end());
    // Each source has its own order, so only the merged sort by boot time puts the newest window
    // of all in front, where FindWindow takes it. On equal times, this process's windows stay
    // ahead.
    std::stable_sort(found.begin(), found.end(),
                     [](const ListedWindow& a, const ListedWindow& b) { return a.createdNs > b.createdNs; });
    return found;
}

// Counts bytes, not characters: "Window" into a buffer of 5 stores "Wind" and a NUL and returns 4.
// A null buffer or a size below 1 writes nothing and returns 0.
int copyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return int(n);
}

}  // namespace
}  // namespace platform_impl

namespace platform {

using platform_impl::lookupWindow;
using platform_impl::Window;

HWND CreateWindow(const char* className, const char* caption, uint32_t style, const RECT& rect, HWND parent,
                  WNDPROC proc, LPARAM createParam) {
    if (!proc) return nullptr;
    std::shared_ptr<Window> parentWindow;
    if (parent && !(parentWindow = platform_impl::ownWindow(parent))) return nullptr;
    // A parent in teardown may already have copied its list of children, so a child added now
    // would outlive it.
    if (parentWindow && parentWindow->destroying) return nullptr;
    platform_impl::endpoint::listen();  // first, so the window can be found as soon as it exists
    auto w = std::make_shared<Window>();
    w->ownerTid = GetCurrentThreadId();
    w->queue = platform_impl::currentQueueShared();
    w->parent = parentWindow ? parentWindow->id : 0;
    w->className = className ? className : "";
    w->caption = caption ? caption : "";
    w->rect = rect;
    w->visible = (style & WS_VISIBLE) != 0;
    w->enabled = (style & WS_DISABLED) == 0;
    w->proc = proc;
    // Entered before WM_CREATE, so the procedure can already use its handle. From here on other
    // threads can find the window too, which is why the fields are filled in first.
    platform_impl::addWindow(w);
    HWND hwnd = platform_impl::handleOf(w->id);
    if (parentWindow) {
        std::lock_guard lock(parentWindow->mutex);
        parentWindow->children.push_back(w->id);
    }
    // Lives on this stack frame: a procedure that wants the values after WM_CREATE has to copy
    // them, not keep the pointer.
    CREATESTRUCT create{createParam, parent, w->className.c_str(), w->caption.c_str(), style, rect};
    if (platform_impl::callProcedure(*w, WM_CREATE, 0, LPARAM(reinterpret_cast<intptr_t>(&create))) == -1) {
        // The procedure may have destroyed the window itself before answering -1.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

// False for a window of another thread or process, one already gone, and one whose teardown is
// under way.
bool DestroyWindow(HWND hwnd) {
    auto w = platform_impl::ownWindow(hwnd);
    if (!w || w->destroying) return false;
    platform_impl::destroyTree(w);
    return true;
}

bool IsWindow(HWND hwnd) {
    if (platform_impl::isRemote(hwnd)) return platform_impl::remoteWindow(hwnd).has_value();
    auto w = lookupWindow(hwnd);
    return w && w->alive.load();
}

HWND FindWindow(const char* className, const char* caption) {
    auto found = platform_impl::allTopLevel(className, caption, true);
    return found.empty() ? nullptr : found.front().hwnd;
}

bool EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return false;
    // The list is complete before the first call and no lock is held during the calls, so `proc`
    // may create or destroy windows. New ones are not visited, and a handle may have gone stale by
    // its turn.
    for (const auto& w : platform_impl::allTopLevel(nullptr, nullptr, false))
        if (!proc(w.hwnd, lParam)) return false;
    return true;
}

HWND GetParent(HWND hwnd) {
    if (platform_impl::isRemote(hwnd)) {
        auto remote = platform_impl::remoteWindow(hwnd);
        return remote ? remote->parent : nullptr;
    }
    auto w = lookupWindow(hwnd);
    // Read without the lock: the parent id is set before the window enters the table and stays
    // unchanged. 0 marks a top-level window.
    return w && w->parent ? platform_impl::handleOf(w->parent) : nullptr;
}

// On failure *processId is left as it was, so callers should test the returned thread id first.
uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* processId) {
    if (platform_impl::isRemote(hwnd)) {
        auto remote = platform_impl::remoteWindow(hwnd);
        if (!remote) return 0;
        if (processId) *processId = remote->processId;
        return remote->threadId;
    }
    auto w = lookupWindow(hwnd);
    if (!w) return 0;
    if (processId) *processId = platform_impl::ownProcessId();
    return w->ownerTid;
}

// Any command but SW_HIDE shows the window. Showing a hidden one sends WM_SHOWWINDOW with wParam 1
// and returns false, the state before; repeating the call sends nothing and returns true.
bool ShowWindow(HWND hwnd, int command) {
    auto w = lookupWindow(hwnd);
    if (!w) return false;
    bool show = command != SW_HIDE;
    bool before;
    {
        // Reading the old state and storing the new one under one lock lets just one of two racing
        // callers see the change and send the message.
        std::lock_guard lock(w->mutex);
        before = w->visible;
        w->visible = show;
    }
    if (before != show) SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    return before;
}

bool IsWindowVisible(HWND hwnd) {
    if (platform_impl::isRemote(hwnd)) {
        auto remote = platform_impl::remoteWindow(hwnd);
        return remote && remote->visible;
    }
    auto w = lookupWindow(hwnd);
    if (!w) return false;
    std::lock_guard lock(w->mutex);
    return w->visible;
}

// The result has the opposite sense to the stored flag: enabling a disabled window returns true,
// enabling an enabled one returns false.
bool EnableWindow(HWND hwnd, bool enable) {
    auto w = lookupWindow(hwnd);
    if (!w) return false;
    bool wasEnabled;
    {
        std::lock_guard lock(w->mutex);
        wasEnabled = w->enabled;
        w->enabled = enable;
    }
    if (wasEnabled != enable) SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    return !wasEnabled;
}

bool IsWindowEnabled(HWND hwnd) {
    if (platform_impl::isRemote(hwnd)) {
        auto remote = platform_impl::remoteWindow(hwnd);
        return remote && remote->enabled;
    }
    auto w = lookupWindow(hwnd);
    if (!w) return false;
    std::lock_guard lock(w->mutex);
    return w->enabled;
}

// A window from (10, 20) to (110, 70) gives (0, 0, 100, 50). When the call fails, *rect keeps its
// old contents.
bool GetClientRect(HWND hwnd, RECT* rect) {
    if (platform_impl::isRemote(hwnd)) {
        // A null rect is turned down before the owning process is asked.
        auto remote = rect ? platform_impl::remoteWindow(hwnd) : std::nullopt;
        if (!remote) return false;
        *rect = RECT{0, 0, remote->rect.right - remote->rect.left, remote->rect.bottom - remote->rect.top};
        return true;
    }
    auto w = lookupWindow(hwnd);
    if (!w || !rect) return false;
    std::lock_guard lock(w->mutex);
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return true;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
    if (platform_impl::isRemote(hwnd)) {
        auto remote = rect ? platform_impl::remoteWindow(hwnd) : std::nullopt;
        if (!remote) return false;
        *rect = remote->rect;
        return true;
    }
    auto w = lookupWindow(hwnd);
    if (!w || !rect) return false;
    std::lock_guard lock(w->mutex);
    *rect = w->rect;
    return true;
}

bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height) {
    auto w = lookupWindow(hwnd);
    if (!w || width < 0 || height < 0) return false;
    bool moved, sized;
    {
        std::lock_guard lock(w->mutex);
        RECT& r = w->rect;
        // Both flags compare with the old rectangle, so they must be worked out before it is
        // overwritten.
        moved = r.left != x || r.top != y;
        sized = r.right - r.left != width || r.bottom - r.top != height;
        r = RECT{x, y, x + width, y + height};
    }
    // Each coordinate keeps its low 16 bits: an x of -5 arrives as 0xFFFB, which the receiver has
    // to sign-extend. When both change, WM_MOVE comes before WM_SIZE, and the new rectangle is
    // already stored by then.
    if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(uint32_t(x), uint32_t(y)));
    if (sized) SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(uint32_t(width), uint32_t(height)));
    return true;
}

bool SetWindowText(HWND hwnd, const char* text) {
    auto w = lookupWindow(hwnd);
    if (!w) return false;
    {
        std::lock_guard lock(w->mutex);
        w->caption = text ? text : "";
    }
    // lParam points to the caller's text rather than the stored caption, so another thread
    // replacing the caption cannot pull it away during the call.
    SendMessage(hwnd, WM_SETTEXT, 0, LPARAM(reinterpret_cast<intptr_t>(text ? text : "")));
    return true;
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
    if (platform_impl::isRemote(hwnd)) {
        auto remote = platform_impl::remoteWindow(hwnd);
        return platform_impl::copyText(remote ? remote->caption : "", buffer, size);
    }
    auto w = lookupWindow(hwnd);
    // Even without a window the buffer receives an empty, terminated string, so a caller that
    // ignores the result can still read it.
    if (!w) return platform_impl::copyText("", buffer, size);
    std::lock_guard lock(w->mutex);
    return platform_impl::copyText(w->caption, buffer, size);
}

int GetClassName(HWND hwnd, char* buffer, int size) {
    if (platform_impl::isRemote(hwnd)) {
        auto remote = platform_impl::remoteWindow(hwnd);
        return platform_impl::copyText(remote ? remote->className : "", buffer, size);
    }
    auto w = lookupWindow(hwnd);
    if (!w) return platform_impl::copyText("", buffer, size);
    std::lock_guard lock(w->mutex);
    return platform_impl::copyText(w->className, buffer, size);
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    auto w = lookupWindow(hwnd);
    if (!w) return 0;
    std::lock_guard lock(w->mutex);
    if (index == GWLP_WNDPROC) return LONG_PTR(reinterpret_cast<intptr_t>(w->proc));
    if (index == GWLP_USERDATA) return w->userData;
    return 0;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    auto w = lookupWindow(hwnd);
    if (!w) return 0;
    std::lock_guard lock(w->mutex);
    LONG_PTR before = 0;
    // A value of 0 leaves the procedure in place and returns 0. A new procedure takes effect with
    // the next message, since callProcedure fetches the pointer for each call.
    if (index == GWLP_WNDPROC && value) {
        before = LONG_PTR(reinterpret_cast<intptr_t>(w->proc));
        w->proc = reinterpret_cast<WNDPROC>(intptr_t(value));
    } else if (index == GWLP_USERDATA) {
        before = w->userData;
        w->userData = value;
    }
    return before;
}

// Lets a subclassing procedure pass a message on to the one SetWindowLongPtr returned. The handle
// goes through unchecked.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
    // Takes effect only on the owner's thread, as DestroyWindow refuses others.
    if (message == WM_CLOSE) DestroyWindow(hwnd);
    return 0;
}

// Stores the number unchecked; nativeWindowId hands it to other processes as well.
bool setNativeWindowId(HWND hwnd, uint64_t id) {
    auto w = lookupWindow(hwnd);
    if (!w) return false;
    std::lock_guard lock(w->mutex);
    w->nativeId = id;
    return true;
}

uint64_t nativeWindowId(HWND hwnd) {
    if (platform_impl::isRemote(hwnd)) {
        auto remote = platform_impl::remoteWindow(hwnd);
        return remote ? remote->nativeId : 0;
    }
    auto w = lookupWindow(hwnd);
    if (!w) return 0;
    std::lock_guard lock(w->mutex);
    return w->nativeId;
}

}  // namespace platform
