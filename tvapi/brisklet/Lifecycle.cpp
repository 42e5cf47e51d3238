// The lifecycle exports: create the graph object for a layout, run, pause and stop its preview,
// and close it. Each takes csLock for its whole work.

#include "Brisklet.h"
#include "CStillGrabberCB.h"
#include "HandleLock.h"
#include "NoThrow.h"

namespace tvapi {

namespace {

// The exports that need a preview object (not the record-only one).
template <class Fn>
uint32_t WithPreviewObject(tag_TVAPI_HANDLE* handle, Fn&& body) {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&] {
        return WithModeObject(handle, kCaptureSlot, [&](CTVCapture& capture) -> uint32_t {
            if (capture.m_bRecordOnly) return TVAPI_ERR_INVALID_STATE;
            return body(capture);
        });
    });
}

}  // namespace

extern "C" {

uint32_t InitTVCapture(tag_TVAPI_HANDLE* handle, HWND owner, _CAPTURE_MODE layout, uint32_t) noexcept {
    return NoThrow(TVAPI_ERR_INIT_FAILED, [&] {
        return WithHandleLock(handle, [&]() -> uint32_t {
            if (handle->nMode != TVAPI_MODE_IDLE) return TVAPI_ERR_INVALID_STATE;
            if (layout < CAPTURE_MODE_640X480 || layout > CAPTURE_MODE_720X240_SMALL)
                return TVAPI_ERR_INVALID_PARAM;
            uint32_t status = TVAPI_OK;
            auto capture = std::make_unique<CTVCapture>(&status, handle, layout);
            if (status != TVAPI_OK) return status;
            if (uint32_t rc = capture->BuildPreviewGraph(owner); rc != TVAPI_OK) return rc;

            handle->pCapture = capture.release();
            handle->nMode = TVAPI_MODE_CAPTURE;
            CTVCapture& c = *handle->pCapture;
            c.m_TVInput.SetChannel(handle->nChannel);
            c.m_Preview.SetTelop(handle->nInputMode, handle->nDispChannel);
            return TVAPI_OK;
        });
    });
}

uint32_t CloseTVCapture(tag_TVAPI_HANDLE* handle) noexcept {
    return NoThrow(TVAPI_ERR_STOP, [&] {
        return WithModeObject(handle, kCaptureSlot, [&](CTVCapture& capture) -> uint32_t {
            // A scan still running uses the devices: it is cancelled and joined before they go.
            capture.EndTuning();
            // A graph left running is stopped first (its streaming threads use the filters).
            const uint32_t rc = capture.ReleasePreviewGraph();
            delete &capture;
            handle->pCapture = nullptr;
            handle->nMode = TVAPI_MODE_IDLE;
            return rc;
        });
    });
}

uint32_t StartPreview(tag_TVAPI_HANDLE* handle) noexcept {
    return WithPreviewObject(handle, [](CTVCapture& capture) -> uint32_t {
        if (capture.m_bRecording) return TVAPI_ERR_ALREADY_RUNNING;
        if (capture.AttachStillCallback() != TVAPI_OK) return TVAPI_ERR_RUN;
        if (capture.StartPlay() != TVAPI_OK) {
            capture.DetachStillCallback();
            return TVAPI_ERR_RUN;
        }
        capture.m_bPreviewing = 1;
        return TVAPI_OK;
    });
}

uint32_t PausePreview(tag_TVAPI_HANDLE* handle) noexcept {
    return WithPreviewObject(handle, [](CTVCapture& capture) -> uint32_t {
        if (capture.m_bRecording || capture.PausePlay() != TVAPI_OK) return TVAPI_ERR_PAUSE;
        capture.m_bPreviewing = 1;
        return TVAPI_OK;
    });
}

uint32_t StopPreview(tag_TVAPI_HANDLE* handle) noexcept {
    return WithPreviewObject(handle, [](CTVCapture& capture) -> uint32_t {
        if (capture.m_bRecording) return TVAPI_ERR_STOP;
        capture.StopPlay();
        capture.DetachStillCallback();
        capture.m_bPreviewing = 0;
        return TVAPI_OK;
    });
}

}  // extern "C"

}  // namespace tvapi
