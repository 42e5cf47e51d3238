#pragma once
// Class and interface identifiers: the media layer's GUID, so that ids pass between a filter and
// its element as they are.

#include "interfaces/Guid.h"

namespace filtercom {

using media::GUID;
using IID = GUID;
using CLSID = GUID;

}  // namespace filtercom
