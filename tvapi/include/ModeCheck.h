#pragma once
// The mode check that every suffixed accessor of a mode library begins with, and that lifecycle
// exports repeat under csLock. It reads the handle without taking the lock: accessors are reached
// through the facade, which holds it.

#include <cstdint>

#include "TvapiHandle.h"
#include "TvapiResults.h"

namespace tvapi {

// A mode library's mode and the handle field that holds its object.
template <class T>
struct ModeSlot {
    _TVAPI_MODE mode;
    T* tag_TVAPI_HANDLE::*object;
};

inline constexpr ModeSlot<CTVCapture> kCaptureSlot{TVAPI_MODE_CAPTURE, &tag_TVAPI_HANDLE::pCapture};
inline constexpr ModeSlot<CTVSurf> kSurfSlot{TVAPI_MODE_SURF, &tag_TVAPI_HANDLE::pSurf};
inline constexpr ModeSlot<CTimeShiftRecord> kTimeShiftRecordSlot{TVAPI_MODE_TIMESHIFT,
                                                                 &tag_TVAPI_HANDLE::pTimeShiftRecord};
inline constexpr ModeSlot<CTimeShiftPlay> kTimeShiftPlaySlot{TVAPI_MODE_TIMESHIFT,
                                                             &tag_TVAPI_HANDLE::pTimeShiftPlay};
inline constexpr ModeSlot<CFilePlay> kFilePlaySlot{TVAPI_MODE_FILEPLAY, &tag_TVAPI_HANDLE::pFilePlay};

// Null handle TVAPI_ERR_INVALID_HANDLE; another mode, or the library's object missing,
// TVAPI_ERR_INVALID_STATE; else TVAPI_OK with the object in *object (null on every failure).
template <class T>
uint32_t CheckMode(const tag_TVAPI_HANDLE* handle, const ModeSlot<T>& slot, T** object = nullptr) noexcept {
    if (object != nullptr) *object = nullptr;
    if (handle == nullptr) return TVAPI_ERR_INVALID_HANDLE;
    if (handle->nMode != slot.mode) return TVAPI_ERR_INVALID_STATE;
    T* found = handle->*slot.object;
    if (found == nullptr) return TVAPI_ERR_INVALID_STATE;
    if (object != nullptr) *object = found;
    return TVAPI_OK;
}

}  // namespace tvapi
