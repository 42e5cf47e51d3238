/*
 * Copies glyph bitmaps into the frame two pixels at a time: the top bit of a mask stands for the
 * left pixel, the next for the right, and PixelWriter::pair receives both with a colour. At half
 * height both painters use every second bitmap row, starting with row 1, and halve the text size
 * to match.
 */
#include "CaptionPainter.h"

#include <algorithm>

namespace scrivlet {

void drawLabel(const PixelWriter& out, platform::GlyphSource& glyphs, std::string_view text,
               const LabelStyle& style, const CaptionGeometry& geometry) {
    const int64_t gap = 3 + (style.titleSize > 16 ? 1 : 0);
    int64_t right = out.width() - geometry.xMargin;
    for (size_t index = text.size(); index-- > 0;) {
        auto glyph = glyphs.glyph(style.font, static_cast<uint8_t>(text[index]));
        // A missing glyph, or one with fewer words than its box needs, is skipped before right
        // moves, so it leaves no gap. The check also keeps the row index below within rows.
        if (!glyph || glyph->rows.size() < static_cast<size_t>(glyph->wordsPerRow) * glyph->metrics.blackBoxY)
            continue;
        const int64_t w = glyph->metrics.blackBoxX;
        int64_t h = glyph->metrics.blackBoxY, size = style.size, firstRow = 0, rowStep = 1;
        if (geometry.halfHeight) {
            h >>= 1;
            size >>= 1;
            firstRow = 1;
            rowStep = 2;
        }
        const int64_t top = int64_t{geometry.labelTop} + size - h;
        const int64_t left = right - w;
        // First pair that reaches column 0 (pairs start on even offsets within the glyph).
        int64_t firstPair = std::max<int64_t>(0, -left - 1);
        firstPair += firstPair & 1;
        for (int64_t i = 0; i < h; ++i) {
            const int64_t y = top + i;
            if (y < 0 || y >= out.height()) continue;
            const uint32_t* words =
                &glyph->rows[static_cast<size_t>(firstRow + i * rowStep) * glyph->wordsPerRow];
            for (int64_t x = firstPair; x < w && left + x < out.width(); x += 2) {
                // x is even, so the shift is at most 30 and both bits come from one word.
                uint32_t mask = words[x / 32] << (x % 32);
                // In a glyph of odd width the last pair has only its left pixel.
                if (x + 1 >= w) mask &= 0x80000000u;
                out.pair(left + x, y, mask, style.colour);
            }
        }
        right -= w + gap;
    }
}

void drawTitle(const PixelWriter& out, const TitleLayout& title, const TitleStyle& style,
               const CaptionGeometry& geometry) {
    constexpr uint32_t kBothPixels = 0xC0000000u;
    int64_t n = style.size, firstRow = 0, rowStep = 1;
    if (geometry.halfHeight) {
        n >>= 1;
        firstRow = 1;
        rowStep = 2;
    }
    const int64_t height = out.height();
    const int64_t right = out.width() - geometry.xMargin;
    const int64_t gap = 3 + (style.size > 16 ? 1 : 0);
    const int64_t boxRight = 8 + (style.size > 16 ? 1 : 0);
    // With height 480, offset 56 and size 24 the lines start at 424 and 448; a third at 472 would
    // end at 496, so drawing stops.
    int64_t c = height - geometry.titleOffset;
    int64_t x = geometry.xMargin;
    bool firstLine = true, lineStart = true;
    for (const GlyphRecord& record : title) {
        const int64_t w = record.metrics.blackBoxX;
        // A record with the carriage return flag is itself drawn, as the first of the new line.
        if ((record.flags & kRecordCarriageReturn) || x + w > right) {
            c += n;
            x = geometry.xMargin;
            firstLine = false;
            lineStart = true;
            if (c + n >= height) break;
        }
        // The box is painted glyph by glyph before the glyph's pixels. Only the first line's box
        // extends n / 4 upwards, since on later lines that would cover the text above. Within a
        // line it starts at x + 1, clear of the previous glyph, whose own box already reaches x +
        // 4.
        if (style.box) {
            const int64_t top = std::max<int64_t>(firstLine ? c - n / 4 : c, 0);
            const int64_t bottom = std::min<int64_t>(c + n + n / 4, height);
            for (int64_t y = top; y < bottom; ++y)
                for (int64_t column = lineStart ? x - 3 : x + 1; column < x + w + boxRight; column += 2)
                    out.pair(column & ~int64_t{1}, y, kBothPixels, style.boxColour);
        }
        for (int64_t i = 0; i < n; ++i) {
            const int64_t y = c + i, sourceRow = firstRow + i * rowStep;
            if (sourceRow >= static_cast<int64_t>(kRecordRows)) break;
            if (y < 0 || y >= height) continue;
            const uint32_t row = record.rows[sourceRow];
            // A record row is a single 32-bit word, so columns from 32 on have no bits to draw.
            for (int64_t px = 0; px < w && px < 32; px += 2)
                out.pair(x + px, y, row << px, style.colour);
        }
        x += w + gap;
        lineStart = false;
    }
}

}  // namespace scrivlet
