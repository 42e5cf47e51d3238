#pragma once
// Saving a filter's settings to a byte stream and reading them back (IPersistStream, with
// IPersist's GetClassID), as hosts store a graph's filters.

#include <cstdint>

#include "Interface.h"

namespace media {

// A sequential byte stream (IStream's Read and Write). A short count with S_OK means the stream ended.
class IByteStream {
  public:
    virtual ~IByteStream() = default;
    virtual HRESULT Read(void* buffer, uint32_t size, uint32_t* read) = 0;
    virtual HRESULT Write(const void* data, uint32_t size, uint32_t* written) = 0;
};

class IPersistStream : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("00000109-0000-0000-C000-000000000046");

    virtual HRESULT GetClassID(GUID* clsid) = 0;
    // S_OK when there are unsaved changes, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IByteStream* stream) = 0;
    virtual HRESULT Save(IByteStream* stream, bool clearDirty) = 0;
    // The most bytes Save writes.
    virtual HRESULT GetSizeMax(uint64_t* size) = 0;
};

}  // namespace media
