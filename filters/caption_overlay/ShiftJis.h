#pragma once
// The one Shift-JIS fact the title walk needs.

#include <cstdint>

namespace scrivlet {

// Lead bytes of a double-byte character in code page 932.
inline bool isLeadByte(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace scrivlet
