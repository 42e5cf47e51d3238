// Still pictures: the request placed by the caller under the still lock, the frame that answers it
// on the streaming thread, and the export.

#include "Brisklet.h"
#include "CStillGrabberCB.h"
#include "HandleLock.h"
#include "NoThrow.h"
#include "StillFrame.h"
#include "waits/Wait.h"

namespace tvapi {

namespace {

constexpr uint32_t kStillWaitMs = 5000;

}  // namespace

media::HRESULT CStillGrabberCB::SampleCB(double, const media::Sample& sample) {
    if (!m_pRequest) return media::S_OK;
    StillRequest& r = *m_pRequest;
    std::lock_guard lock(r.lock);
    if (!r.buffer || sample.length <= 0) return media::S_OK;
    if (!WriteStill(r.layout, sample.data, static_cast<size_t>(sample.length), r.buffer, r.size))
        return media::S_OK;
    r.buffer = nullptr;
    r.size = 0;
    platform::SetEvent(r.event.get());
    return media::S_OK;
}

uint32_t CTVCapture::GetStillPicture(uint8_t* buffer, uint32_t size) {
    if (m_bRecording) return TVAPI_ERR_INVALID_STATE;
    if (!m_bPreviewing) return TVAPI_ERR_NOT_RUNNING;
    if (m_nLayout == CAPTURE_MODE_720X240 || m_nLayout == CAPTURE_MODE_720X240_SMALL) return TVAPI_ERR_GET;
    if (!buffer) return TVAPI_ERR_NULL_POINTER;
    // A converted picture is whole or nothing: a buffer that cannot hold it would come back
    // untouched and be saved as a black picture.
    if (size < ConvertedStillBytes(m_nLayout)) return TVAPI_ERR_INVALID_PARAM;
    {
        std::lock_guard lock(m_Still.lock);
        platform::ResetEvent(m_Still.event.get());
        m_Still.buffer = buffer;
        m_Still.size = size;
        m_Still.layout = m_nLayout;
    }
    if (platform::WaitForSingleObject(m_Still.event.get(), kStillWaitMs) == platform::WAIT_OBJECT_0)
        return TVAPI_OK;
    std::lock_guard lock(m_Still.lock);
    // A frame written between the timeout and here is a picture after all.
    if (!m_Still.buffer) return TVAPI_OK;
    // Withdrawn, so no frame writes into the caller's buffer once it has been told.
    m_Still.buffer = nullptr;
    m_Still.size = 0;
    return TVAPI_ERR_GET;
}

extern "C" {

uint32_t GetStillPicture(tag_TVAPI_HANDLE* handle, uint8_t* buffer, uint32_t size) noexcept {
    return NoThrow(TVAPI_ERR_GET, [&] {
        return WithModeObject(handle, kCaptureSlot,
                              [&](CTVCapture& capture) { return capture.GetStillPicture(buffer, size); });
    });
}

}  // extern "C"

}  // namespace tvapi
