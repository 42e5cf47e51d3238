/*
 * Frames a filter's own fields with a leading version integer: loading and saving take the same
 * lock, deal with the version, then hand the stream on to the derived class's hooks.
 */
#include "CPersistStream.h"

#include "StreamInteger.h"

namespace humlet {

HRESULT CPersistStream::IsDirty() {
    return S_FALSE;
}

HRESULT CPersistStream::Load(IByteStream* stream) {
    if (!stream) return E_POINTER;
    std::lock_guard lock(persistLock_);
    int32_t version = 0;  // every version so far has the same layout
    // Reading moves the stream past the version; a failure returns before the filter's fields are
    // reached.
    const HRESULT hr = ReadStreamInteger(stream, &version);
    if (FAILED(hr)) return hr;
    return ReadFromStream(stream);
}

HRESULT CPersistStream::Save(IByteStream* stream, bool /*clearDirty*/) {
    if (!stream) return E_POINTER;
    std::lock_guard lock(persistLock_);
    const HRESULT hr = WriteStreamInteger(stream, kSoftwareVersion);
    if (FAILED(hr)) return hr;
    return WriteToStream(stream);
}

HRESULT CPersistStream::GetSizeMax(uint64_t* size) {
    if (!size) return E_POINTER;
    *size = kStreamIntegerBytes + uint64_t{SizeMax()};
    return S_OK;
}

}  // namespace humlet
