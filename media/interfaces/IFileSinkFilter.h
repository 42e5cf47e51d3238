#pragma once
// The file writer's file: set while the graph is stopped; the file is truncated when the graph runs.

#include <string>

#include "Interface.h"
#include "MediaType.h"

namespace media {

class IFileSinkFilter : public Interface {
  public:
    static constexpr GUID IID = MakeGuid("048455B3-C896-46FA-9647-81668A39951F");

    // E_POINTER for a null name; VFW_E_WRONG_STATE while the graph runs or pauses.
    virtual HRESULT SetFileName(const char* fileName, const AM_MEDIA_TYPE* type) = 0;
    // E_FAIL while no file is set.
    virtual HRESULT GetCurFile(std::string* fileName, AM_MEDIA_TYPE* type) = 0;
};

}  // namespace media
