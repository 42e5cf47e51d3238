#include "CaptionColour.h"

#include <algorithm>

namespace scrivlet {
namespace {
uint8_t saturate(int32_t value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}
}  // namespace

CaptionColour makeCaptionColour(COLORREF ref) {
    const int32_t r = ref & 0xFF, g = (ref >> 8) & 0xFF, b = (ref >> 16) & 0xFF;
    const int32_t y = (587 * g + 299 * r + 114 * b) / 1000;
    // The chroma offset: "- 128" kept to 8 bits is "+ 128" modulo 256; saturating instead of
    // wrapping keeps strong blues and reds from turning into their opposite.
    const int32_t u = (b - y) * 5769 / 10000 + 128;
    const int32_t v = (r - y) * 7293 / 10000 + 128;
    CaptionColour c;
    c.ref = ref;
    c.y = saturate(y);
    c.u = saturate(u);
    c.v = saturate(v);
    c.b = static_cast<uint8_t>(b);
    c.g = static_cast<uint8_t>(g);
    c.r = static_cast<uint8_t>(r);
    return c;
}

COLORREF telopChColor(std::optional<uint32_t> setting) {
    switch (setting.value_or(0)) {
        case 1:
            return 0x000000;
        case 2:
            return 0xFF0000;
        case 3:
            return 0xFFFF00;
        case 5:
            return 0xFF00FF;
        case 6:
            return 0x0000FF;
        case 7:
            return 0x00FFFF;
        case 8:
            return 0xFFFFFF;
        default:
            return 0x00FF00;
    }
}

}  // namespace scrivlet
