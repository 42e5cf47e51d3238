#pragma once
// The laid-out programme title: one record per character with its metrics and its rows as 32-bit
// masks, rasterised once per change of text, size or weight; frames only copy masks into pixels.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "glyphs/GlyphSource.h"

namespace scrivlet {

inline constexpr size_t kMaxTitleRecords = 80;
inline constexpr uint32_t kRecordRows = 64;
inline constexpr uint32_t kMaxRecordBitmapBytes = 256;

inline constexpr uint8_t kRecordDoubleByte = 0x01;
inline constexpr uint8_t kRecordCarriageReturn = 0x02;

struct GlyphRecord {
    uint16_t code = 0;  // the byte, or lead byte * 256 + trail byte
    uint8_t flags = 0;
    platform::GlyphMetrics metrics;
    uint32_t bitmapSize = 0;
    std::array<uint32_t, kRecordRows> rows{};  // bit 31 = leftmost pixel; the 32 leftmost columns
};

using TitleLayout = std::vector<GlyphRecord>;

// Walks the Shift-JIS text (a lead byte without its trail byte ends it), takes at most 80
// characters, stops at the first glyph the font cannot give or whose bitmap exceeds 256 bytes,
// then aligns the rows of each record on the title size's baseline.
TitleLayout layOutTitle(platform::GlyphSource& glyphs, const platform::FontRequest& font, std::string_view text,
                        uint32_t titleSize);

}  // namespace scrivlet
