#pragma once
// The still grabber's sample callback: called on the streaming thread with each frame of the
// capture branch, it hands a frame to a pending still request.

#include "CTVCapture.h"
#include "ISampleGrabber.h"

namespace tvapi {

class CStillGrabberCB : public media::ISampleGrabberCB {
  public:
    explicit CStillGrabberCB(StillRequest* request) : m_pRequest(request) {}

    media::HRESULT SampleCB(double sampleTime, const media::Sample& sample) override;
    // Not used: the grabber is given the sample callback.
    media::HRESULT BufferCB(double, const uint8_t*, int32_t) override { return media::E_NOTIMPL; }

  private:
    StillRequest* m_pRequest;
};

}  // namespace tvapi
