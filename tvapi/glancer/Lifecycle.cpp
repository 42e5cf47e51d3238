// The surf's lifecycle exports and its picture call, each under csLock.

#include <memory>

#include "CTVSurf.h"
#include "Glancer.h"
#include "HandleLock.h"
#include "NoThrow.h"
#include "TvapiResults.h"

namespace tvapi {

extern "C" {

// The handle changes only after everything has succeeded; on an earlier return the unique_ptr
// destroys the half-built surf and the mode stays idle.
uint32_t InitTVSurf(tag_TVAPI_HANDLE* handle, BITMAPINFO* format) noexcept {
    return NoThrow(TVAPI_ERR_INIT_FAILED, [&]() -> uint32_t {
        if (handle == nullptr) return TVAPI_ERR_INVALID_HANDLE;
        if (format == nullptr) return TVAPI_ERR_NULL_POINTER;
        return WithHandleLock(handle, [&]() -> uint32_t {
            if (handle->nMode != TVAPI_MODE_IDLE) return TVAPI_ERR_INVALID_STATE;
            // Starts as a failure, so only a status the base really wrote as TVAPI_OK lets the
            // build go on.
            uint32_t status = TVAPI_ERR_INIT_FAILED;
            auto surf = std::make_unique<CTVSurf>(handle, &status);
            if (status != TVAPI_OK) return status;
            if (uint32_t rc = surf->BuildGraph(); rc != TVAPI_OK) return rc;
            *format = surf->PictureFormat();
            // Ownership passes to the handle here; CloseTVSurf deletes the object.
            handle->pSurf = surf.release();
            handle->nMode = TVAPI_MODE_SURF;
            return TVAPI_OK;
        });
    });
}

uint32_t CloseTVSurf(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&] {
        return WithModeObject(handle, kSurfSlot, [&](CTVSurf& surf) -> uint32_t {
            // Stopped before the teardown, and the running flag (which the time-shift recorder
            // shares) cleared, so the next mode starts from a stopped card.
            if (handle->bRunning) surf.Halt();
            handle->bRunning = 0;
            // The destructor tears the graph down, so the handle's pointer is cleared right after
            // it and the mode goes idle last.
            delete &surf;
            handle->pSurf = nullptr;
            handle->nMode = TVAPI_MODE_IDLE;
            return TVAPI_OK;
        });
    });
}

uint32_t StartTVSurf(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_RUN, [&] {
        return WithModeObject(handle, kSurfSlot, [&](CTVSurf& surf) -> uint32_t {
            if (handle->bRunning == 1) return TVAPI_ERR_ALREADY_RUNNING;
            // The flag is set only after a successful run; a failed one has already detached its
            // callback, so the call can be repeated.
            if (uint32_t rc = surf.Run(); rc != TVAPI_OK) return rc;
            handle->bRunning = 1;
            return TVAPI_OK;
        });
    });
}

// Stops the stream but keeps the graph built, so StartTVSurf can run it again without a new
// InitTVSurf.
uint32_t StopTVSurf(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_STOP, [&] {
        return WithModeObject(handle, kSurfSlot, [&](CTVSurf& surf) -> uint32_t {
            if (handle->bRunning == 0) return TVAPI_ERR_NOT_RUNNING;
            surf.Halt();
            handle->bRunning = 0;
            return TVAPI_OK;
        });
    });
}

uint32_t GetCurrentPicture(tag_TVAPI_HANDLE* handle, uint8_t* buffer, uint32_t size, int32_t form) noexcept {
    return NoThrow(TVAPI_ERR_GET, [&] {
        return WithModeObject(handle, kSurfSlot, [&](CTVSurf& surf) -> uint32_t {
            // A stopped graph delivers no frames, so this check spares the caller the full 5000 ms
            // wait. csLock stays held during the wait, so other calls that need it on this handle
            // can be held up just as long.
            if (handle->bRunning == 0) return TVAPI_ERR_NOT_RUNNING;
            if (buffer == nullptr) return TVAPI_ERR_NULL_POINTER;
            return surf.GetCurrentPicture(buffer, size, form);
        });
    });
}

}  // extern "C"

}  // namespace tvapi
