#pragma once
// An integer as persisted streams hold it: "%011d " as 12 UTF-16LE characters (24 bytes).

#include <cstdint>

#include "PersistStream.h"

namespace humlet {

constexpr uint32_t kStreamIntegerBytes = 24;

HRESULT WriteStreamInteger(IByteStream* stream, int32_t value);
// Reads exactly one integer. A stream that ends early or holds anything but "%011d " text
// is refused with VFW_E_INVALID_FILE_FORMAT; the stream's own failures pass through.
HRESULT ReadStreamInteger(IByteStream* stream, int32_t* value);

}  // namespace humlet
