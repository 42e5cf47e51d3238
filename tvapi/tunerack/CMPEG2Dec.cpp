#include "CMPEG2Dec.h"

#include "FilterInterface.h"
#include "IFileSourceFilter.h"

namespace tunerack {

using namespace tvapi;
using media::FAILED;
using media::HRESULT;
using media::SUCCEEDED;

CMPEG2Dec::CMPEG2Dec() noexcept = default;
CMPEG2Dec::~CMPEG2Dec() = default;

uint32_t CMPEG2Dec::SetFileName(const char* file) noexcept {
    if (!pSource) return TVAPI_ERR_UNAVAILABLE;
    auto source = FilterInterface<media::IFileSourceFilter>(pSource);
    if (!source) return TVAPI_ERR_INVALID_HANDLE;
    // Our source opens the file here, so a player learns of a missing file before it connects.
    if (FAILED(source->Load(file, nullptr))) return TVAPI_ERR_SET;
    return TVAPI_OK;
}

}  // namespace tunerack
