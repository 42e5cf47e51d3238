#pragma once
// The channel-mode filter: works in place on interleaved PCM and lets a stereo stream be heard
// as left only, right only, or one channel copied onto the other. The element around it calls
// SetMediaType at each negotiation and Transform once per buffer on the streaming thread;
// the players call IChannelMode from theirs.

#include <cstdint>
#include <mutex>
#include <span>

#include "CPersistStream.h"
#include "IChannelMode.h"
#include "WaveFormat.h"
#include "common/PropertyPages.h"

namespace humlet {

class CChannelModeFilter final : public IChannelMode, public ISpecifyPropertyPages, public CPersistStream {
  public:
    CChannelModeFilter() = default;
    CChannelModeFilter(const CChannelModeFilter&) = delete;
    CChannelModeFilter& operator=(const CChannelModeFilter&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override;

    HRESULT GetMode(_CHANNEL_MODE* mode) override;
    HRESULT SetMode(_CHANNEL_MODE mode) override;
    HRESULT GetChannels(uint32_t* channels) override;

    HRESULT GetPages(std::vector<CLSID>* pages) override;

    HRESULT GetClassID(CLSID* clsid) override;

    // PCM with 8 or 16 bits per sample, at least one channel and a rate; else VFW_E_TYPE_NOT_ACCEPTED.
    HRESULT CheckInputType(const WaveFormat* format) const;
    // Takes channels, rate and bytes per sample from an accepted format; a refused one leaves
    // the previous format in place. The mode is kept.
    HRESULT SetMediaType(const WaveFormat* format);

    // True while Transform would leave every byte as it is (mode 0, or not two channels), so the
    // element can pass a buffer on without making it writable.
    bool IsPassthrough() const;
    // Applies the mode to one buffer under the mode lock, so a mode change lands between
    // buffers. Whole sample pairs only; a trailing partial pair is left as it is.
    HRESULT Transform(std::span<uint8_t> data);

  protected:
    HRESULT ReadFromStream(IByteStream* stream) override;
    HRESULT WriteToStream(IByteStream* stream) override;
    uint32_t SizeMax() const override;

  private:
    bool changesData() const;  // modeLock_ held

    mutable std::mutex modeLock_;  // guards the mode and the format, held across Transform
    _CHANNEL_MODE mode_ = CHANNEL_MODE_NONE;
    uint32_t channels_ = 0;
    uint32_t samplingRate_ = 0;
    uint32_t bytesPerSample_ = 0;

    // Written and read by the persistent stream and used for nothing else.
    int32_t persisted_[2] = {10, 0};
};

}  // namespace humlet
