#pragma once
// The lock rule of the facade's exports and the mode libraries' lifecycle exports: a null handle
// is answered at once, before any lock; after that csLock is held for the whole call. Accessors,
// the scan thread and the player's initialisation thread never come here.

#include <cstdint>
#include <mutex>
#include <utility>

#include "ModeCheck.h"
#include "TvapiHandle.h"
#include "TvapiResults.h"

namespace tvapi {

template <class Fn>
uint32_t WithHandleLock(tag_TVAPI_HANDLE* handle, Fn&& body) {
    if (handle == nullptr) return TVAPI_ERR_INVALID_HANDLE;
    std::lock_guard lock(handle->csLock);
    return std::forward<Fn>(body)();
}

// For a lifecycle export that needs its library's object. The mode and the object are checked only
// once csLock is held: checked before, a Close on another thread could destroy the object between
// the check and its use.
template <class T, class Fn>
uint32_t WithModeObject(tag_TVAPI_HANDLE* handle, const ModeSlot<T>& slot, Fn&& body) {
    return WithHandleLock(handle, [&]() -> uint32_t {
        T* object = nullptr;
        if (uint32_t rc = CheckMode(handle, slot, &object); rc != TVAPI_OK) return rc;
        return std::forward<Fn>(body)(*object);
    });
}

}  // namespace tvapi
