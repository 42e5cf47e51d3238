#pragma once
// A caption colour with the bytes each pixel writer puts down for it.

#include <cstdint>
#include <optional>

#include "TelopTypes.h"

namespace scrivlet {

struct CaptionColour {
    COLORREF ref = 0;
    uint8_t y = 0, u = 0, v = 0;  // YUY2
    uint8_t b = 0, g = 0, r = 0;  // BGR

    bool operator==(const CaptionColour&) const = default;
};

CaptionColour makeCaptionColour(COLORREF ref);

// The label colour for a stored "TelopChColor" value: 1 black, 2 blue, 3 cyan, 5 magenta, 6 red,
// 7 yellow, 8 white; missing or anything else green.
COLORREF telopChColor(std::optional<uint32_t> setting);

}  // namespace scrivlet
