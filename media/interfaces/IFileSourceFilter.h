#pragma once
// A source filter's file: the players load the file to read before the graph runs.

#include <string>

#include "Interface.h"
#include "MediaType.h"

namespace media {

class IFileSourceFilter : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("56A868A6-0AD4-11CE-B03A-0020AF0BA770");

    // Fails (HRESULT of the open: a missing file, no access) when the file cannot be read.
    virtual HRESULT Load(const char* fileName, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT GetCurFile(std::string* fileName, AM_MEDIA_TYPE* type) = 0;
};

}  // namespace media
