#pragma once
// The sample grabber's interface and the callback it calls on the streaming thread.

#include <cstdint>

#include "Interface.h"
#include "MediaType.h"
#include "Sample.h"

namespace media {

class ISampleGrabberCB {
  public:
    virtual ~ISampleGrabberCB() = default;
    // Called with each sample (which 0); the sample's bytes are valid during the call only.
    virtual HRESULT SampleCB(double sampleTime, const Sample& sample) = 0;
    // Called with each sample's bytes (which 1).
    virtual HRESULT BufferCB(double sampleTime, const uint8_t* buffer, int32_t length) = 0;
};

class ISampleGrabber : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("BA644681-BF81-421E-965A-B7FA2171BA97");

    // One-shot: the first sample passes, then the grabber ends the stream.
    virtual HRESULT SetOneShot(BOOL oneShot) = 0;
    // The type the input accepts; zero fields match anything. Null: any type.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    // VFW_E_NOT_CONNECTED until the input is connected.
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
    // Buffering keeps a copy of the last sample for GetCurrentBuffer.
    virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
    // With a null buffer, the size needed; E_OUTOFMEMORY when *size is too small;
    // VFW_E_WRONG_STATE when nothing is buffered.
    virtual HRESULT GetCurrentBuffer(int32_t* size, uint8_t* buffer) = 0;
    // which: 0 SampleCB, 1 BufferCB; null detaches. When it returns, the previous callback is
    // no longer being called and never will be again.
    virtual HRESULT SetCallback(ISampleGrabberCB* callback, int32_t which) = 0;
};

}  // namespace media
