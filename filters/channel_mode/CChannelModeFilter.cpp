/*
 * Rewrites stereo PCM in place by silencing one channel or copying it over the other. SetMediaType
 * records the sample layout and SetMode the choice; Transform combines the two for each buffer.
 * One mutex guards both, so a buffer is processed with a single mode and format throughout. The
 * two persisted integers stand apart from this: loading or saving them neither reads nor changes
 * the mode.
 */
#include "CChannelModeFilter.h"

#include <cstring>
#include <new>

#include "ChannelModeIds.h"
#include "StreamInteger.h"

namespace humlet {

namespace {

// Applies `op(left, right)` to every whole interleaved pair of `sampleBytes`-byte samples.
template <typename Op>
void forEachPair(std::span<uint8_t> data, size_t sampleBytes, Op op) {
    const size_t pairBytes = 2 * sampleBytes;
    // Division drops an incomplete pair: 10 bytes of 16-bit stereo give 10 / 4 = 2 pairs, and the
    // last 2 bytes stay untouched. sampleBytes must not be 0, which changesData ensures before
    // Transform gets here.
    const size_t pairs = data.size() / pairBytes;
    uint8_t* p = data.data();
    for (size_t i = 0; i < pairs; ++i, p += pairBytes)
        op(p, p + sampleBytes);
}

}  // namespace

// Each base can sit at a different address within the object, so the cast must name the interface
// asked for before the pointer becomes void. IUnknown is answered through IChannelMode, which
// gives one consistent identity pointer. No reference is added here.
HRESULT CChannelModeFilter::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IChannelMode || iid == IID_IUnknown)
        *object = static_cast<IChannelMode*>(this);
    else if (iid == IID_ISpecifyPropertyPages)
        *object = static_cast<ISpecifyPropertyPages*>(this);
    else if (iid == IID_IPersistStream)
        *object = static_cast<IPersistStream*>(this);
    else if (iid == IID_IPersist)
        *object = static_cast<IPersist*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CChannelModeFilter::GetMode(_CHANNEL_MODE* mode) {
    if (!mode) return E_POINTER;
    std::lock_guard lock(modeLock_);
    *mode = mode_;
    return S_OK;
}

HRESULT CChannelModeFilter::SetMode(_CHANNEL_MODE mode) {
    // Refused before the lock is taken, so the current mode stays in force.
    if (mode >= kChannelModeCount) return E_INVALIDARG;
    std::lock_guard lock(modeLock_);
    mode_ = mode;
    return S_OK;
}

HRESULT CChannelModeFilter::GetChannels(uint32_t* channels) {
    if (!channels) return E_POINTER;
    std::lock_guard lock(modeLock_);
    *channels = channels_;
    return S_OK;
}

HRESULT CChannelModeFilter::GetPages(std::vector<CLSID>* pages) {
    if (!pages) return E_POINTER;
    // The allocation may throw; the exception is turned into a result code so that it does not
    // cross the interface.
    try {
        pages->assign(1, CLSID_ChannelModePropertyPage);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CChannelModeFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_ChannelModeFilter;
    return S_OK;
}

HRESULT CChannelModeFilter::CheckInputType(const WaveFormat* format) const {
    if (!format) return E_POINTER;
    if (format->wFormatTag != WAVE_FORMAT_PCM) return VFW_E_TYPE_NOT_ACCEPTED;
    if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) return VFW_E_TYPE_NOT_ACCEPTED;
    if (format->nChannels == 0 || format->nSamplesPerSec == 0) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CChannelModeFilter::SetMediaType(const WaveFormat* format) {
    // Checking first means the fields below are replaced together or not at all.
    const HRESULT hr = CheckInputType(format);
    if (FAILED(hr)) return hr;
    std::lock_guard lock(modeLock_);
    channels_ = format->nChannels;
    samplingRate_ = format->nSamplesPerSec;
    bytesPerSample_ = format->wBitsPerSample / 8u;
    return S_OK;
}

// Must not take modeLock_ itself: both callers already hold it and std::mutex is not recursive.
// Before the first accepted format channels_ is 0, so the answer is false.
bool CChannelModeFilter::changesData() const {
    return mode_ != CHANNEL_MODE_NONE && channels_ == 2 && (bytesPerSample_ == 1 || bytesPerSample_ == 2);
}

bool CChannelModeFilter::IsPassthrough() const {
    std::lock_guard lock(modeLock_);
    return !changesData();
}

HRESULT CChannelModeFilter::Transform(std::span<uint8_t> data) {
    std::lock_guard lock(modeLock_);
    // Tested again here because the mode may have changed since the caller asked IsPassthrough,
    // which releases the lock on return.
    if (!changesData()) return S_OK;
    const size_t n = bytesPerSample_;
    // Filling byte by byte works for both widths, since a 16-bit zero is two zero bytes.
    const uint8_t silence = n == 1 ? 128 : 0;  // unsigned 8-bit PCM is centred on 128
    switch (mode_) {
        case CHANNEL_MODE_L_MONO:
            forEachPair(data, n, [&](uint8_t*, uint8_t* r) { std::memset(r, silence, n); });
            break;
        case CHANNEL_MODE_R_MONO:
            forEachPair(data, n, [&](uint8_t* l, uint8_t*) { std::memset(l, silence, n); });
            break;
        case CHANNEL_MODE_L_TO_R:
            forEachPair(data, n, [&](uint8_t* l, uint8_t* r) { std::memcpy(r, l, n); });
            break;
        case CHANNEL_MODE_R_TO_L:
            forEachPair(data, n, [&](uint8_t* l, uint8_t* r) { std::memcpy(l, r, n); });
            break;
        case CHANNEL_MODE_NONE:
            break;
    }
    return S_OK;
}

HRESULT CChannelModeFilter::ReadFromStream(IByteStream* stream) {
    // Both integers are read into a local first, so a failure on the second leaves the stored pair
    // as it was.
    int32_t pair[2];
    for (int32_t& value : pair) {
        const HRESULT hr = ReadStreamInteger(stream, &value);
        if (FAILED(hr)) return hr;
    }
    persisted_[0] = pair[0];
    persisted_[1] = pair[1];
    return S_OK;
}

HRESULT CChannelModeFilter::WriteToStream(IByteStream* stream) {
    // The order must match ReadFromStream. A failure on the second integer leaves the first
    // already written.
    for (const int32_t value : persisted_) {
        const HRESULT hr = WriteStreamInteger(stream, value);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

uint32_t CChannelModeFilter::SizeMax() const {
    return 2 * kStreamIntegerBytes;
}

}  // namespace humlet
