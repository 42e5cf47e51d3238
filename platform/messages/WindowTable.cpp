#include "messages/WindowTable.h"

#include <algorithm>
#include <map>
#include <shared_mutex>

#include "messages/ThreadQueue.h"

namespace platform_impl {
namespace {

struct Table {
    std::shared_mutex mutex;
    std::map<uint64_t, std::shared_ptr<Window>> windows;  // by id: oldest first
    uint64_t next = 1;
};

Table& table() {
    static Table* t = new Table;
    return *t;
}

}  // namespace

void addWindow(const std::shared_ptr<Window>& window) {
    auto& t = table();
    std::unique_lock lock(t.mutex);
    window->id = t.next++;
    t.windows.emplace(window->id, window);
}

void removeWindow(uint64_t id) {
    auto& t = table();
    std::shared_ptr<Window> gone;  // released outside the lock
    std::unique_lock lock(t.mutex);
    auto it = t.windows.find(id);
    if (it == t.windows.end()) return;
    gone = std::move(it->second);
    t.windows.erase(it);
}

std::shared_ptr<Window> lookupWindow(platform::HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& t = table();
    std::shared_lock lock(t.mutex);
    auto it = t.windows.find(idOf(hwnd));
    return it == t.windows.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> allWindows() {
    auto& t = table();
    std::shared_lock lock(t.mutex);
    std::vector<std::shared_ptr<Window>> out;
    out.reserve(t.windows.size());
    for (auto& [id, w] : t.windows)
        out.push_back(w);
    return out;
}

void dropWindowsOfThread(uint32_t tid) {
    for (auto& w : allWindows()) {
        if (w->ownerTid != tid) continue;
        w->queue->windowGone(*w);
        removeWindow(w->id);
    }
}

}  // namespace platform_impl
