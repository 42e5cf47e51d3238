#pragma once
// The sample grabber's logic: the type it accepts, one-shot and buffering, and the callback it
// calls with each sample on the streaming thread. The element around it only passes samples on.

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "ISampleGrabber.h"

namespace media::elements {

class SampleGrabber : public ISampleGrabber {
  public:
    HRESULT SetOneShot(BOOL oneShot) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT SetBufferSamples(BOOL buffer) override;
    HRESULT GetCurrentBuffer(int32_t* size, uint8_t* buffer) override;
    HRESULT SetCallback(ISampleGrabberCB* callback, int32_t which) override;

    // The type set with SetMediaType, if any.
    std::optional<MediaType> RequiredType() const;
    void SetConnected(const std::optional<MediaType>& type);
    // Before samples flow, the connected type is the one the connection will carry: asked of this.
    void SetTypeResolver(std::function<std::optional<MediaType>()> resolver);
    // A new stream: a one-shot grabber takes one sample again.
    void Restart();

    enum class Verdict { Pass, EndOfStream };
    Verdict OnSample(const Sample& sample);

  private:
    mutable std::mutex mutex_;  // settings, connected type, buffered sample
    std::mutex callbackMutex_;  // held while the callback runs, so a detach waits for it
    ISampleGrabberCB* callback_ = nullptr;
    int32_t which_ = 0;
    bool oneShot_ = false;
    bool taken_ = false;
    bool buffering_ = false;
    bool haveBuffer_ = false;
    std::vector<uint8_t> buffer_;
    std::optional<MediaType> required_;
    std::optional<MediaType> connected_;
    std::function<std::optional<MediaType>()> resolver_;
};

}  // namespace media::elements
