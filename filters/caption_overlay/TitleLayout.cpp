#include "TitleLayout.h"

#include <algorithm>

#include "ShiftJis.h"

namespace scrivlet {
namespace {

// A record holds 32 columns: a wider glyph keeps its 32 leftmost.
GlyphRecord makeRecord(uint16_t code, uint8_t flags, const platform::Glyph& glyph) {
    GlyphRecord record;
    record.code = code;
    record.flags = flags;
    record.metrics = glyph.metrics;
    record.bitmapSize = glyph.bitmapBytes();
    const uint32_t columns = std::min<uint32_t>(glyph.metrics.blackBoxX, 32);
    const uint32_t keep = columns == 32 ? ~0u : ~(~0u >> columns);
    for (uint32_t y = 0; y < glyph.metrics.blackBoxY && y < kRecordRows; ++y) {
        const size_t word = static_cast<size_t>(y) * glyph.wordsPerRow;
        if (glyph.wordsPerRow == 0 || word >= glyph.rows.size()) break;
        record.rows[y] = glyph.rows[word] & keep;
    }
    return record;
}

// Moves the rows down so that the glyph sits on the line's baseline. The shift is kept within the
// record, which a font with other metrics than the named face could otherwise leave.
void align(TitleLayout& records, uint32_t titleSize) {
    const int64_t size = titleSize;
    for (GlyphRecord& record : records) {
        const int64_t h = record.metrics.blackBoxY;
        if (h > size) break;
        int64_t y0 = record.metrics.originY;
        if (h != size && h > y0 + 1) y0 = h;
        const int64_t shift = std::clamp<int64_t>(size - 1 - y0, 0, kRecordRows - h);
        if (shift == 0) continue;
        for (int64_t row = kRecordRows - 1; row >= shift; --row)
            record.rows[row] = record.rows[row - shift];
        std::fill(record.rows.begin(), record.rows.begin() + shift, 0u);
    }
}

}  // namespace

TitleLayout layOutTitle(platform::GlyphSource& glyphs, const platform::FontRequest& font, std::string_view text,
                        uint32_t titleSize) {
    TitleLayout records;
    size_t i = 0;
    while (i < text.size() && text[i] != '\0' && records.size() < kMaxTitleRecords) {
        const auto byte = static_cast<uint8_t>(text[i]);
        uint16_t code = byte;
        uint8_t flags = 0;
        if (isLeadByte(byte)) {
            // A lead byte without its trail byte ends the text rather than taking the terminator.
            if (i + 1 >= text.size() || text[i + 1] == '\0') break;
            code = static_cast<uint16_t>(byte << 8 | static_cast<uint8_t>(text[i + 1]));
            flags |= kRecordDoubleByte;
            i += 2;
        } else {
            if (byte == 13) flags |= kRecordCarriageReturn;
            ++i;
        }
        auto glyph = glyphs.glyph(font, code);
        if (!glyph || glyph->bitmapBytes() > kMaxRecordBitmapBytes) break;
        records.push_back(makeRecord(code, flags, *glyph));
    }
    align(records, titleSize);
    return records;
}

}  // namespace scrivlet
