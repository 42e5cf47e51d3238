#pragma once
// Result codes the filter servers' interfaces answer with: the media layer's, with their Windows
// values, so that hosts that compare against the numbers keep working.

#include "interfaces/HResult.h"

namespace filtercom {

using media::E_FAIL;
using media::E_INVALIDARG;
using media::E_NOINTERFACE;
using media::E_NOTIMPL;
using media::E_OUTOFMEMORY;
using media::E_POINTER;
using media::E_UNEXPECTED;
using media::FAILED;
using media::HRESULT;
using media::S_FALSE;
using media::S_OK;
using media::SUCCEEDED;
using media::VFW_E_INVALID_FILE_FORMAT;
using media::VFW_E_TYPE_NOT_ACCEPTED;

}  // namespace filtercom
