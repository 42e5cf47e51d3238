// The windows of other processes as this process sees them: every call is a request to the
// owner's endpoint (Endpoint.h).
#include <algorithm>
#include <cstring>

#include "messages/CrossProcess.h"
#include "messages/Endpoint.h"
#include "messages/WindowTable.h"

namespace platform_impl {
namespace {

using namespace platform;
using wire::Frame;

Frame request(wire::Kind kind, HWND hwnd) {
    Frame f = wire::frame(kind, 0);
    f.handle = idOf(hwnd);
    return f;
}

// The text of a kList filter; false when it is too long to travel (no window of another process
// can then match: their names travel cut to the same size).
bool putFilter(char (&to)[wire::kTextSize], const char* text) {
    size_t size = std::strlen(text);
    if (size >= size_t(wire::kTextSize)) return false;
    std::memcpy(to, text, size);
    return true;
}

}  // namespace

SendOutcome remoteSend(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool service,
                       std::optional<int64_t> deadlineNs, LRESULT* result) {
    if (wire::carriesPointer(message)) return SendOutcome::Failed;
    Frame f = request(wire::kSend, hwnd);
    f.message = message;
    f.wParam = wParam;
    f.lParam = lParam;
    auto call = endpoint::call(processOfHandle(hwnd), f, false);
    if (!waitForAnswer(call, service, deadlineNs)) {
        endpoint::cancel(call);
        return SendOutcome::TimedOut;
    }
    if (!call->delivered()) return SendOutcome::Failed;
    *result = call->result();
    return SendOutcome::Answered;
}

bool remotePost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (wire::carriesPointer(message)) return false;
    Frame f = request(wire::kPost, hwnd);
    f.message = message;
    f.wParam = wParam;
    f.lParam = lParam;
    return endpoint::await(endpoint::call(processOfHandle(hwnd), f, true));
}

std::optional<RemoteWindow> remoteWindow(HWND hwnd) {
    auto call = endpoint::call(processOfHandle(hwnd), request(wire::kInfo, hwnd), true);
    if (!endpoint::await(call)) return std::nullopt;
    Frame a = call->answer();
    RemoteWindow w;
    w.threadId = a.message;
    w.processId = processOfHandle(hwnd);
    w.visible = a.flags & wire::kInfoVisible;
    w.enabled = a.flags & wire::kInfoEnabled;
    w.parent = handleOf(uint64_t(a.lParam));
    w.nativeId = uint64_t(a.result);
    w.rect = RECT{a.rect[0], a.rect[1], a.rect[2], a.rect[3]};
    w.className = a.className;
    w.caption = a.caption;
    return w;
}

std::vector<ListedWindow> remoteTopLevel(const char* className, const char* caption, bool newestOnly) {
    std::vector<ListedWindow> found;
    Frame f = wire::frame(wire::kList, 0);
    if (newestOnly) f.flags |= wire::kListNewest;
    if (className) {
        if (!putFilter(f.className, className)) return found;
        f.flags |= wire::kListClass;
    }
    if (caption) {
        if (!putFilter(f.caption, caption)) return found;
        f.flags |= wire::kListCaption;
    }
    // Asked all at once, so a slow process costs its bound once, not once per process.
    std::vector<std::pair<uint32_t, std::shared_ptr<RemoteCall>>> calls;
    for (auto [pid, start] : endpoint::peers())
        calls.emplace_back(pid, endpoint::call(pid, f, true));
    for (auto& [pid, call] : calls) {
        if (!endpoint::await(call)) continue;
        for (const Frame& item : call->items)
            if (processOfHandle(handleOf(item.handle)) == pid)  // a process lists only its own windows
                found.push_back({handleOf(item.handle), item.result});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const ListedWindow& a, const ListedWindow& b) { return a.createdNs > b.createdNs; });
    return found;
}

bool remoteForeground(HWND hwnd) {
    return endpoint::await(endpoint::call(processOfHandle(hwnd), request(wire::kForeground, hwnd), true));
}

}  // namespace platform_impl
