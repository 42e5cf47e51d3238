// The still grabber: a sample grabber followed by a null renderer on the capture branch (the
// capture pin in layout 1, RGB24; the Smart Tee's "Capture" in layouts 0 and 2, YUY2), and the
// callback attached to it while the preview runs. Layouts 3 and 4 have none.

#include "CStillGrabberCB.h"
#include "ClassTable.h"
#include "FilterInterface.h"

namespace tvapi {

uint32_t CTVCapture::AddStillGrabber() {
    if (m_nLayout != CAPTURE_MODE_640X480 && m_nLayout != CAPTURE_MODE_320X240 &&
        m_nLayout != CAPTURE_MODE_720X480)
        return TVAPI_OK;
    const bool fromTee = m_nLayout != CAPTURE_MODE_320X240;
    uint32_t rc = LoadFilter(media::CLSID_SampleGrabber, &m_pSampleGrabber);
    if (rc == TVAPI_OK) rc = LoadFilter(media::CLSID_NullRenderer, &m_pNullRenderer);
    if (rc == TVAPI_OK) {
        m_pGrabber = tunerack::FilterInterface<media::ISampleGrabber>(m_pSampleGrabber);
        media::MediaType type;
        type.majortype = media::MEDIATYPE_Video;
        type.subtype = fromTee ? media::MEDIASUBTYPE_YUY2 : media::MEDIASUBTYPE_RGB24;
        type.formattype = media::FORMAT_VideoInfo;
        if (!m_pGrabber || media::FAILED(m_pGrabber->SetMediaType(&type))) rc = TVAPI_ERR_LOAD_FILTER;
    }
    if (rc == TVAPI_OK)
        rc = fromTee ? ConnectFilters(m_pSmartTee, "Capture", graphkit::PIN_SPEC_NAME, m_pSampleGrabber,
                                      nullptr, graphkit::PIN_SPEC_MEDIA_TYPE)
                     : ConnectFilters(m_TVInput.pVideoCaptureFilter, &media::PIN_CATEGORY_CAPTURE,
                                      graphkit::PIN_SPEC_CATEGORY, m_pSampleGrabber, nullptr,
                                      graphkit::PIN_SPEC_MEDIA_TYPE);
    if (rc == TVAPI_OK)
        rc = ConnectFilters(m_pSampleGrabber, nullptr, graphkit::PIN_SPEC_MEDIA_TYPE, m_pNullRenderer,
                            nullptr, graphkit::PIN_SPEC_MEDIA_TYPE);
    if (rc != TVAPI_OK) {
        RemoveStillGrabber();
        return TVAPI_ERR_LOAD_FILTER;
    }
    return TVAPI_OK;
}

uint32_t CTVCapture::RemoveStillGrabber() {
    DetachStillCallback();
    m_pGrabber.reset();
    if (m_pNullRenderer) ReleaseFilter(m_pNullRenderer);
    if (m_pSampleGrabber) ReleaseFilter(m_pSampleGrabber);
    m_pNullRenderer.reset();
    m_pSampleGrabber.reset();
    return TVAPI_OK;
}

uint32_t CTVCapture::AttachStillCallback() {
    if (!m_pGrabber) return TVAPI_OK;  // layouts 3 and 4, or a recording holds the capture branch
    if (m_pStillCB) return TVAPI_ERR_ALREADY_RUNNING;
    {
        std::lock_guard lock(m_Still.lock);
        m_Still.buffer = nullptr;
        m_Still.size = 0;
        m_Still.layout = m_nLayout;
    }
    auto callback = std::make_unique<CStillGrabberCB>(&m_Still);
    m_pGrabber->SetOneShot(0);
    m_pGrabber->SetBufferSamples(0);
    if (media::FAILED(m_pGrabber->SetCallback(callback.get(), 0))) return TVAPI_ERR_SET;
    m_pStillCB = std::move(callback);
    return TVAPI_OK;
}

void CTVCapture::DetachStillCallback() {
    // Once SetCallback returns the old callback is no longer running, so it can go.
    if (m_pGrabber) m_pGrabber->SetCallback(nullptr, 0);
    m_pStillCB.reset();
}

}  // namespace tvapi
