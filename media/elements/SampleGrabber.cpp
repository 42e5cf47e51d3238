/*
 * Keeps a grabber's settings and applies them to each sample handed to OnSample, which decides
 * whether the stream goes on, stores a copy if buffering is on, and then calls the callback. One
 * mutex guards settings and stored data, another the callback, and OnSample takes them one after
 * the other, never together. The connected type comes from SetConnected, or from the resolver
 * while none is recorded. Restart rearms one-shot mode for a new stream.
 */
#include "SampleGrabber.h"

#include <cstring>

namespace media::elements {

// Leaves taken_ alone. Since OnSample marks it in either mode, switching one-shot on after a
// sample has gone through ends the stream at the next one.
HRESULT SampleGrabber::SetOneShot(BOOL oneShot) {
    std::lock_guard lock(mutex_);
    oneShot_ = oneShot != 0;
    return S_OK;
}

HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
    std::lock_guard lock(mutex_);
    if (type)
        required_ = *type;
    else
        required_.reset();
    return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    std::function<std::optional<MediaType>()> resolver;
    {
        std::lock_guard lock(mutex_);
        if (connected_) {
            *type = *connected_;
            return S_OK;
        }
        resolver = resolver_;
    }
    // Outside the lock: resolving asks the pads, which ask this grabber for its required type.
    auto resolved = resolver ? resolver() : std::nullopt;
    if (!resolved) return VFW_E_NOT_CONNECTED;
    *type = *resolved;
    return S_OK;
}

void SampleGrabber::SetTypeResolver(std::function<std::optional<MediaType>()> resolver) {
    std::lock_guard lock(mutex_);
    resolver_ = std::move(resolver);
}

HRESULT SampleGrabber::SetBufferSamples(BOOL buffer) {
    std::lock_guard lock(mutex_);
    buffering_ = buffer != 0;
    if (!buffering_) {
        haveBuffer_ = false;
        buffer_.clear();
    }
    return S_OK;
}

HRESULT SampleGrabber::GetCurrentBuffer(int32_t* size, uint8_t* buffer) {
    if (!size) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!buffering_) return E_INVALIDARG;
    if (!haveBuffer_) return VFW_E_WRONG_STATE;
    const auto needed = static_cast<int32_t>(buffer_.size());
    // A null buffer asks for the size only. With 1000 bytes stored, a caller passing *size = 800
    // gets E_OUTOFMEMORY and *size stays 800.
    if (buffer) {
        if (*size < needed) return E_OUTOFMEMORY;
        std::memcpy(buffer, buffer_.data(), buffer_.size());
    }
    *size = needed;
    return S_OK;
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, int32_t which) {
    if (which != 0 && which != 1) return E_INVALIDARG;
    // Waits for a running callback, so on return the old one is no longer in use. The mutex is not
    // recursive, so a callback must not call this itself.
    std::lock_guard lock(callbackMutex_);
    callback_ = callback;
    which_ = which;
    return S_OK;
}

std::optional<MediaType> SampleGrabber::RequiredType() const {
    std::lock_guard lock(mutex_);
    return required_;
}

void SampleGrabber::SetConnected(const std::optional<MediaType>& type) {
    std::lock_guard lock(mutex_);
    connected_ = type;
}

void SampleGrabber::Restart() {
    std::lock_guard lock(mutex_);
    taken_ = false;
}

SampleGrabber::Verdict SampleGrabber::OnSample(const Sample& sample) {
    {
        std::lock_guard lock(mutex_);
        if (oneShot_ && taken_) return Verdict::EndOfStream;
        taken_ = true;
        if (buffering_) {
            // Copied because the sample's memory belongs to the caller.
            buffer_.assign(sample.data, sample.data + sample.length);
            haveBuffer_ = true;
        }
    }
    // The first lock is released by now, so the callback can call GetCurrentBuffer and read this
    // very sample.
    std::lock_guard lock(callbackMutex_);
    if (callback_) {
        // Start times count 100 ns units: 25000000 becomes 2.5 seconds. A sample without a time is
        // reported as 0.0.
        const double time = sample.hasTime ? static_cast<double>(sample.start) / 1e7 : 0.0;
        if (which_ == 0)
            callback_->SampleCB(time, sample);
        else
            callback_->BufferCB(time, sample.data, sample.length);
    }
    return Verdict::Pass;
}

}  // namespace media::elements
