#pragma once
// Saving an object's settings to a byte stream and reading them back: the persistence
// interfaces a host uses to store a graph's filters.

#include <cstdint>

#include "common/Persist.h"

namespace humlet {

using namespace filtercom;  // the COM shapes all filter servers share

// A sequential byte stream. A short count with S_OK means the stream ended.
class IByteStream {
  public:
    virtual ~IByteStream() = default;
    virtual HRESULT Read(void* buffer, uint32_t size, uint32_t* read) = 0;
    virtual HRESULT Write(const void* data, uint32_t size, uint32_t* written) = 0;
};

// {00000109-0000-0000-C000-000000000046}
constexpr IID IID_IPersistStream{
    0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IPersistStream : public IPersist {
  public:
    // S_OK when there are unsaved changes, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IByteStream* stream) = 0;
    virtual HRESULT Save(IByteStream* stream, bool clearDirty) = 0;
    // The most bytes Save writes.
    virtual HRESULT GetSizeMax(uint64_t* size) = 0;
};

}  // namespace humlet
