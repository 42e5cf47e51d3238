/*
 * Keeps this process's windows in one map from id to shared object, behind a reader-writer lock.
 * Lookups and listings hand out shared pointers, so a window object stays usable for its holder
 * after it has left the table. Ids join the process id to a serial that counts up from a random
 * start.
 */
#include "messages/WindowTable.h"

#include <pthread.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <shared_mutex>

#include "messages/ThreadQueue.h"

namespace platform_impl {
namespace {

std::atomic<uint32_t> processId{0};

void noteProcessId() {
    processId.store(uint32_t(getpid()), std::memory_order_relaxed);
}

// Runs during static initialisation and registers a handler for the child side of fork, so a
// forked child stores its own pid.
[[maybe_unused]] const bool processIdKept = [] {
    noteProcessId();
    pthread_atfork(nullptr, nullptr, &noteProcessId);
    return true;
}();

uint64_t randomSerialStart() {
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != sizeof r) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        r = uint64_t(ts.tv_nsec) * 0x9E3779B97F4A7C15ull ^ uint64_t(getpid()) << 20;
    }
    return 1 + r % (uint64_t(1) << (kSerialBits - 1));  // leaves half the range to count up in
}

struct Table {
    std::shared_mutex mutex;
    std::map<uint64_t, std::shared_ptr<Window>> windows;  // by id: oldest first
    uint64_t nextSerial = randomSerialStart();
};

// Allocated once and never deleted, so lookups still work while static destructors run at exit.
Table& table() {
    static Table* t = new Table;
    return *t;
}

}  // namespace

uint32_t ownProcessId() {
    uint32_t pid = processId.load(std::memory_order_relaxed);
    // 0 means another static initialiser got here first; getpid() answers then.
    return pid ? pid : uint32_t(getpid());
}

int64_t realNowNs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void addWindow(const std::shared_ptr<Window>& window) {
    auto& t = table();
    window->createdNs = realNowNs();
    std::unique_lock lock(t.mutex);
    // Process id 1000 with serial 5 gives 1000 * 2^41 + 5. The serial advances under the exclusive
    // lock, so two threads never draw the same one.
    window->id = uint64_t(ownProcessId()) << kSerialBits | t.nextSerial++;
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

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
    // Comparing sizes first keeps std::equal from reading past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
           });
}

void dropWindowsOfThread(uint32_t tid) {
    // Walks a copy, so removeWindow can lock the table and erase entries along the way.
    for (auto& w : allWindows()) {
        if (w->ownerTid != tid) continue;
        w->queue->windowGone(*w);
        removeWindow(w->id);
    }
}

}  // namespace platform_impl
