#pragma once
// The persistent-stream base of a filter: the stream starts with the software version as a
// stream integer, then the filter's own fields. Load changes nothing unless the whole stream
// reads cleanly. Nothing a filter persists changes except through Load, so it is never dirty.

#include <cstdint>
#include <mutex>

#include "PersistStream.h"

namespace humlet {

class CPersistStream : public IPersistStream {
  public:
    HRESULT IsDirty() override;
    HRESULT Load(IByteStream* stream) override;
    HRESULT Save(IByteStream* stream, bool clearDirty) override;
    HRESULT GetSizeMax(uint64_t* size) override;

  protected:
    // The version Save writes.
    static constexpr int32_t kSoftwareVersion = 0;

    // Reads no more than SizeMax() bytes and keeps the filter's fields unless it succeeds.
    virtual HRESULT ReadFromStream(IByteStream* stream) = 0;
    virtual HRESULT WriteToStream(IByteStream* stream) = 0;
    // Bytes after the version.
    virtual uint32_t SizeMax() const = 0;

  private:
    std::mutex persistLock_;  // one Load or Save at a time
};

}  // namespace humlet
