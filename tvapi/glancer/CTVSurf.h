#pragma once
// The surf graph: the card's tuner, TV sound, crossbar and capture device, the capture pin at
// 320x240 RGB24 through the caption overlay (the channel label) into a sample grabber and a null
// renderer. No video window and no sound: the card's sound is routed to nothing for the whole surf.
// Small pictures of whatever channel is tuned are fetched one at a time with GetCurrentPicture.
//
// The lifecycle exports call it under csLock; the accessors through the facade, which holds it.
// Only the picture request is shared with the streaming thread, under the picture lock.

#include <cstdint>
#include <memory>
#include <mutex>

#include "BitmapInfo.h"
#include "CDSAPIBase.h"
#include "CPictureGrabberCB.h"
#include "CPreview.h"
#include "CTVInput.h"
#include "ISampleGrabber.h"
#include "TvapiHandle.h"
#include "waits/Handle.h"

namespace tvapi {

class CTVSurf : public graphkit::CDSAPIBase {
  public:
    // The capture pin's format.
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 240;
    static constexpr uint32_t kImageSize = 230400;
    static constexpr uint32_t kBitRate = 6912000;
    // The longest GetCurrentPicture waits for a frame.
    static constexpr uint32_t kPictureWaitMs = 5000;

    // *status as the graph base writes it; nothing is built unless it is TVAPI_OK.
    CTVSurf(tag_TVAPI_HANDLE* handle, uint32_t* status);
    ~CTVSurf() override;

    // The graph; on failure everything loaded is released and the first failure's code returned.
    uint32_t BuildGraph();
    // Stops a running graph and releases every filter and interface.
    void TearDown();

    // The callback attached and the graph run; a failed run detaches it again (TVAPI_ERR_RUN).
    uint32_t Run();
    // The graph stopped and the callback detached.
    void Halt();
    // Waits up to kPictureWaitMs for the next whole frame in `form` (TVAPI_ERR_PICTURE_TIMEOUT).
    uint32_t GetCurrentPicture(uint8_t* buffer, uint32_t size, int32_t form);

    const BITMAPINFO& PictureFormat() const { return m_format; }

    // Fields in the library's order.
    CTVInput m_input;
    tunerack::CPreview m_preview;  // only its caption overlay and label interface are used
    graphkit::FilterPtr m_pGrabberFilter;
    media::InterfacePtr<media::ISampleGrabber> m_pGrabber;
    graphkit::FilterPtr m_pNullRenderer;
    std::unique_ptr<glancer::CPictureGrabberCB> m_pCallback;
    glancer::PictureRequest m_request;
    tag_TVAPI_HANDLE* m_handle;
    BITMAPINFO m_format{};
    platform::UniqueHandle m_event;  // manual reset
    std::mutex m_pictureLock;

  private:
    uint32_t build();
    void detachCallback();
    graphkit::FilterPtr* deviceSlot(int index);

    bool m_tornDown = false;
};

}  // namespace tvapi
