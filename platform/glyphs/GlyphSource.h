#pragma once
// Glyphs as a screen DC gives them through GetGlyphOutline: a font named by face, cell height and
// weight, GDI-shaped metrics and a 1-bit bitmap. The caption overlay draws them pixel by pixel.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

inline constexpr uint8_t kShiftJisCharSet = 128;

// A logical font as the callers fill it in.
struct FontRequest {
    std::string face;      // UTF-8
    int32_t height = 0;    // cell height in pixels (ascent + descent); 0 or less gives no glyphs
    int32_t weight = 400;  // 700 and above 600 are bold
    uint8_t charSet = kShiftJisCharSet;

    bool operator==(const FontRequest&) const = default;
};

// GLYPHMETRICS: 20 bytes in the same order.
struct GlyphMetrics {
    uint32_t blackBoxX = 0;  // width of the inked box in pixels
    uint32_t blackBoxY = 0;  // height of the inked box in pixels
    int32_t originX = 0;     // pen position to the box's left edge
    int32_t originY = 0;     // baseline to the box's top edge, up is positive
    int16_t cellIncX = 0;    // pen advance
    int16_t cellIncY = 0;
};

struct Glyph {
    GlyphMetrics metrics;
    uint32_t wordsPerRow = 0;  // (blackBoxX + 31) / 32
    std::vector<uint32_t>
        rows;              // blackBoxY rows of wordsPerRow words; bit 31 of a word is its leftmost pixel
    bool missing = false;  // the font has no such character: this is its missing-glyph box

    // GetGlyphOutline's buffer size for this bitmap (rows padded to 32 bits).
    uint32_t bitmapBytes() const { return static_cast<uint32_t>(rows.size() * 4); }
    bool pixel(uint32_t x, uint32_t y) const {
        if (x >= metrics.blackBoxX || y >= metrics.blackBoxY) return false;
        return (rows[y * wordsPerRow + x / 32] >> (31 - x % 32)) & 1u;
    }
};

class GlyphSource {
  public:
    virtual ~GlyphSource() = default;

    // Empty when the face resolves to an installed font that covers the character set; otherwise a
    // message that says what is missing and what to install.
    virtual std::string checkFont(const FontRequest& font) = 0;

    // One character in the font's character set: for Shift-JIS a single byte or lead byte * 256 +
    // trail byte. Null where GetGlyphOutline would fail (no font, unusable size). Thread-safe.
    virtual std::shared_ptr<const Glyph> glyph(const FontRequest& font, uint16_t code) = 0;
};

}  // namespace platform
