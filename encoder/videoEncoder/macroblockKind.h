#pragma once
// The coding mode of a macroblock as the mode decision leaves it in the kind plane, in the bits
// of macroblock_type (intra 0x02, backward 0x08, forward 0x10).

#include <cstdint>

namespace quenmark {

enum MacroblockKind : uint8_t {
    MB_KIND_INTRA = 0x02,
    MB_KIND_BACKWARD = 0x08,
    MB_KIND_FORWARD = 0x10,
    MB_KIND_BIDIRECTIONAL = 0x18,
};

}  // namespace quenmark
