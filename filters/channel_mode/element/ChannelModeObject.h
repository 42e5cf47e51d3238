#pragma once
// One channel-mode element's C++ state: the filter and the views of it that the media layer hands
// out by interface id (IChannelMode, IPersistStream, ISpecifyPropertyPages). The element owns it.

#include "CChannelModeFilter.h"
#include "IPersistStream.h"
#include "IPropertyPages.h"
#include "interfaces/IChannelMode.h"  // the media layer's, not the filter's

namespace humlet::element {

class ChannelModeInterface final : public media::IChannelMode {
  public:
    explicit ChannelModeInterface(CChannelModeFilter& filter) : filter_(filter) {}
    media::HRESULT GetMode(uint32_t* mode) override;
    media::HRESULT SetMode(uint32_t mode) override;
    media::HRESULT GetChannels(uint32_t* count) override;

  private:
    CChannelModeFilter& filter_;
};

class PersistStreamInterface final : public media::IPersistStream {
  public:
    explicit PersistStreamInterface(CChannelModeFilter& filter) : filter_(filter) {}
    media::HRESULT GetClassID(media::GUID* clsid) override;
    media::HRESULT IsDirty() override;
    media::HRESULT Load(media::IByteStream* stream) override;
    media::HRESULT Save(media::IByteStream* stream, bool clearDirty) override;
    media::HRESULT GetSizeMax(uint64_t* size) override;

  private:
    CChannelModeFilter& filter_;
};

class PropertyPagesInterface final : public media::ISpecifyPropertyPages {
  public:
    explicit PropertyPagesInterface(CChannelModeFilter& filter) : filter_(filter) {}
    media::HRESULT GetPages(std::vector<media::GUID>* pages) override;

  private:
    CChannelModeFilter& filter_;
};

struct ChannelModeObject {
    CChannelModeFilter filter;
    ChannelModeInterface channelMode{filter};
    PersistStreamInterface persistStream{filter};
    PropertyPagesInterface propertyPages{filter};
};

}  // namespace humlet::element
