/*
 * Forwards the media layer's mode, persistence and property-page calls to the one filter that the
 * three interface objects share by reference. Conversion happens only where the types differ: the
 * mode passes between an enumeration and a plain integer, and a host stream is wrapped in an
 * adapter for the length of one call. Result codes come back as the filter gave them.
 */
#include "ChannelModeObject.h"

namespace humlet::element {
namespace {

// The host's stream as the filter's persistence reads and writes it.
class ByteStreamView final : public IByteStream {
  public:
    // Holds a reference only, so the host's stream must outlive the view. Counts and results pass
    // through unchanged, which lets the filter still notice a short read.
    explicit ByteStreamView(media::IByteStream& stream) : stream_(stream) {}
    HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override {
        return stream_.Read(buffer, size, read);
    }
    HRESULT Write(const void* data, uint32_t size, uint32_t* written) override {
        return stream_.Write(data, size, written);
    }

  private:
    media::IByteStream& stream_;
};

}  // namespace

media::HRESULT ChannelModeInterface::GetMode(uint32_t* mode) {
    if (!mode) return media::E_POINTER;
    // The filter writes an enumeration, so a local receives it; the caller's integer changes only
    // on success.
    _CHANNEL_MODE m = CHANNEL_MODE_NONE;
    const HRESULT hr = filter_.GetMode(&m);
    if (SUCCEEDED(hr)) *mode = m;
    return hr;
}

media::HRESULT ChannelModeInterface::SetMode(uint32_t mode) {
    // The enumeration has uint32_t beneath it: every value converts, the filter refuses those above 4.
    return filter_.SetMode(static_cast<_CHANNEL_MODE>(mode));
}

media::HRESULT ChannelModeInterface::GetChannels(uint32_t* count) {
    return filter_.GetChannels(count);
}

media::HRESULT PersistStreamInterface::GetClassID(media::GUID* clsid) {
    return filter_.GetClassID(clsid);
}

media::HRESULT PersistStreamInterface::IsDirty() {
    return filter_.IsDirty();
}

media::HRESULT PersistStreamInterface::Load(media::IByteStream* stream) {
    // Checked here because the view needs a reference, which a null pointer cannot give.
    if (!stream) return media::E_POINTER;
    ByteStreamView view(*stream);
    return filter_.Load(&view);
}

media::HRESULT PersistStreamInterface::Save(media::IByteStream* stream, bool clearDirty) {
    if (!stream) return media::E_POINTER;
    ByteStreamView view(*stream);
    return filter_.Save(&view, clearDirty);
}

media::HRESULT PersistStreamInterface::GetSizeMax(uint64_t* size) {
    return filter_.GetSizeMax(size);
}

media::HRESULT PropertyPagesInterface::GetPages(std::vector<media::GUID>* pages) {
    return filter_.GetPages(pages);
}

}  // namespace humlet::element
