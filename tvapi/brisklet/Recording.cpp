// The recording exports: a recording added to the running preview and its stop (with the
// thumbnails of the finished file), the record-only graph's creation and start, and the
// recording's duration. The lifecycle exports take csLock; the duration is an accessor.

#include "Brisklet.h"
#include "CStillGrabberCB.h"
#include "HandleLock.h"
#include "NoThrow.h"
#include "Thumbnail.h"
#include "clock/Clock.h"

namespace tvapi {

namespace {

constexpr int64_t kHundredNsPerMs = 10000;
// The record-only graph codes 720x240 fields, as layout 3 records them.
constexpr _CAPTURE_MODE kRecordOnlyLayout = CAPTURE_MODE_720X240;

template <class Fn>
uint32_t WithCaptureLocked(tag_TVAPI_HANDLE* handle, Fn&& body) {
    return NoThrow(TVAPI_ERR_INVALID_STATE,
                   [&] { return WithModeObject(handle, kCaptureSlot, std::forward<Fn>(body)); });
}

// Puts the preview back as StopPreview leaves it: the graph stopped and its callback detached, so
// that the host's next StartPreview runs it again.
void leavePreviewStopped(CTVCapture& capture) {
    capture.DetachStillCallback();
    capture.m_bPreviewing = 0;
}

}  // namespace

extern "C" {

uint32_t StartCaptureToHDD(tag_TVAPI_HANDLE* handle, const char* file, uint32_t videoKbps,
                           uint32_t audioBitRate, uint32_t, uint32_t, uint32_t quality) noexcept {
    return WithCaptureLocked(handle, [&](CTVCapture& capture) -> uint32_t {
        if (capture.m_bRecordOnly) return TVAPI_ERR_INVALID_STATE;
        if (capture.m_bRecording) return TVAPI_ERR_ALREADY_RUNNING;
        if (!file) return TVAPI_ERR_NULL_POINTER;
        if (capture.m_bPreviewing) {
            capture.StopPlay();
            capture.DetachStillCallback();
        }
        if (uint32_t rc = capture.AddRecordBranch(file, {videoKbps, audioBitRate, 2, quality});
            rc != TVAPI_OK) {
            leavePreviewStopped(capture);
            return rc;
        }
        if (capture.StartPlay() != TVAPI_OK) {
            capture.RemoveRecordBranch();
            leavePreviewStopped(capture);
            return TVAPI_ERR_RUN;
        }
        capture.m_bRecording = 1;
        return TVAPI_OK;
    });
}

uint32_t StopCaptureToHDD(tag_TVAPI_HANDLE* handle, int32_t thumbnailValue, int32_t thumbnailType) noexcept {
    return WithCaptureLocked(handle, [&](CTVCapture& capture) -> uint32_t {
        if (!capture.m_bRecording) return TVAPI_ERR_NOT_RUNNING;
        // The stop drains the encoder into the file (bounded); an abort the host has seen as an
        // event does not change this result.
        capture.StopPlay();
        if (!capture.m_bRecordOnly)
            if (uint32_t rc = capture.RemoveRecordBranch(); rc != TVAPI_OK)
                return rc;  // still recording: retry
        capture.m_bRecording = 0;
        const ThumbnailWait wait =
            capture.Layout() == CAPTURE_MODE_640X480 ? ThumbnailWait::SettleFirst : ThumbnailWait::None;
        MakeThumbnails(capture.m_FileName, thumbnailValue, thumbnailType, wait);
        if (capture.m_bRecordOnly || !capture.m_bPreviewing) return TVAPI_OK;
        if (capture.AttachStillCallback() != TVAPI_OK) return TVAPI_ERR_RUN;
        return capture.StartPlay();
    });
}

uint32_t InitTVCaptureEx(tag_TVAPI_HANDLE* handle, const char* file, uint32_t videoKbps,
                         uint32_t audioBitRate, uint32_t mpegType, uint32_t quality) noexcept {
    return NoThrow(TVAPI_ERR_INIT_FAILED, [&] {
        return WithHandleLock(handle, [&]() -> uint32_t {
            if (handle->nMode != TVAPI_MODE_IDLE) return TVAPI_ERR_INVALID_STATE;
            uint32_t status = TVAPI_OK;
            auto capture = std::make_unique<CTVCapture>(&status, handle, kRecordOnlyLayout);
            if (status != TVAPI_OK) return status;
            if (uint32_t rc =
                    capture->BuildRecordOnlyGraph(file, {videoKbps, audioBitRate, mpegType, quality});
                rc != TVAPI_OK)
                return rc;
            handle->pCapture = capture.release();
            handle->nMode = TVAPI_MODE_CAPTURE;
            handle->pCapture->m_TVInput.SetChannel(handle->nChannel);
            handle->pCapture->m_bRecordOnly = 1;
            return TVAPI_OK;
        });
    });
}

uint32_t StartCaptureToHDDEx(tag_TVAPI_HANDLE* handle) noexcept {
    return WithCaptureLocked(handle, [&](CTVCapture& capture) -> uint32_t {
        if (!capture.m_bRecordOnly) return TVAPI_ERR_INVALID_STATE;
        if (capture.m_bRecording) return TVAPI_ERR_ALREADY_RUNNING;
        // The start tick stays the one the graph was built at.
        if (capture.StartPlay() != TVAPI_OK) return TVAPI_ERR_RUN;
        capture.m_bRecording = 1;
        return TVAPI_OK;
    });
}

uint32_t GetDuration_C(tag_TVAPI_HANDLE* handle, int64_t* duration) noexcept {
    return NoThrow(TVAPI_ERR_INVALID_STATE, [&]() -> uint32_t {
        CTVCapture* capture = nullptr;
        if (uint32_t rc = CheckMode(handle, kCaptureSlot, &capture); rc != TVAPI_OK) return rc;
        if (!duration) return TVAPI_ERR_NULL_POINTER;
        if (!capture->m_bRecording) return TVAPI_ERR_NOT_RUNNING;
        // The tick count wraps after 49.7 days: the difference in 32 bits stays right across it.
        const uint32_t elapsedMs = platform::tickCount() - capture->m_nRecordStart;
        *duration = static_cast<int64_t>(elapsedMs) * kHundredNsPerMs;
        return TVAPI_OK;
    });
}

}  // extern "C"

}  // namespace tvapi
