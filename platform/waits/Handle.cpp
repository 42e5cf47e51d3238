/*
 * Maps numbers to shared references of waitable objects. Adding a handle stores one reference,
 * duplicating stores another under a new number, and closing drops one. A lookup hands out a
 * reference of its own, so an object outlives the closing of its handle while a wait still uses
 * it. One mutex guards the table.
 */
#include "waits/Handle.h"

#include <unordered_map>

#include "waits/KernelObject.h"

namespace platform_impl {
namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uint64_t, std::shared_ptr<KernelObject>> objects;
    // Starting at 1 keeps the null handle from naming an object.
    uint64_t next = 1;  // values are never reused, so a stale handle cannot reach a new object
};

HandleTable& table() {
    // Never deleted, so threads still running during static destruction find the table intact.
    static HandleTable* t = new HandleTable;
    return *t;
}

uint64_t valueOf(platform::HANDLE handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

}  // namespace

platform::HANDLE addHandle(std::shared_ptr<KernelObject> object) {
    // Lets DuplicateHandle pass a failed lookup straight on as null.
    if (!object) return nullptr;
    auto& t = table();
    std::lock_guard lock(t.mutex);
    uint64_t value = t.next++;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<platform::HANDLE>(uintptr_t(value));
}

std::shared_ptr<KernelObject> lookupHandle(platform::HANDLE handle) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(valueOf(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool lookupHandles(uint32_t count, const platform::HANDLE* handles,
                   std::vector<std::shared_ptr<KernelObject>>& objects) {
    if (count && !handles) return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto object = lookupHandle(handles[i]);
        // The objects found before the failure stay in the vector, so it is complete only when the
        // result is true.
        if (!object) return false;
        objects.push_back(std::move(object));
    }
    return true;
}

}  // namespace platform_impl

namespace platform {

bool CloseHandle(HANDLE handle) {
    auto& t = platform_impl::table();
    std::shared_ptr<platform_impl::KernelObject> object;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.objects.find(platform_impl::valueOf(handle));
        if (it == t.objects.end()) return false;
        object = std::move(it->second);
        t.objects.erase(it);
    }
    object.reset();  // outside the lock: the last reference to a thread joins it
    return true;
}

HANDLE DuplicateHandle(HANDLE handle) {
    return platform_impl::addHandle(platform_impl::lookupHandle(handle));
}

}  // namespace platform
