/*
 * Gives caption tests a frame of known bytes, a model of the pixels a caption should set, and the
 * comparison of the two. expectDrawn takes the frame before and after drawing plus an Expectation,
 * whose ink map holds the colour wanted at a pixel and whose areas say where chroma may change.
 * labelLayout fills an Expectation from the glyphs that defineLabelGlyphs hands to the fake glyph
 * source, so both sides start from identical shapes. writePng turns a frame into an image for
 * viewing.
 */
#include "CaptionTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace scrivlet::test {
namespace {
constexpr uint8_t kGuardByte = 0xA5;
}

// The buffer is a guard zone, the rows with their padding, and a second guard zone. Rows and
// padding get pseudo-random bytes from a fixed seed, so two frames built with the same arguments
// are identical. storage_ is sized from stride_, so the class must declare stride_ first.
TestFrame::TestFrame(PixelFormat format, uint32_t width, uint32_t height, uint32_t padding, size_t guard)
    : format_(format),
      width_(width),
      height_(height),
      stride_(width * bytesPerPixel(format) + padding),
      guard_(guard),
      storage_(guard * 2 + static_cast<size_t>(stride_) * height, kGuardByte) {
    uint32_t state = 12345;
    for (size_t i = guard_; i < storage_.size() - guard_; ++i) {
        state = state * 1103515245u + 12345u;
        storage_[i] = static_cast<uint8_t>(state >> 16);
    }
}

VideoFrame TestFrame::view() {
    return {format_, width_, height_, stride_, storage_.data() + guard_};
}

const uint8_t* TestFrame::pixel(uint32_t x, uint32_t y) const {
    return storage_.data() + guard_ + static_cast<size_t>(y) * stride_ + x * bytesPerPixel(format_);
}

// Bounds are half open, and later ink replaces earlier ink at the same place. The areas are left
// alone: the caller has to add one that covers the ink, or expectDrawn reports it.
void Expectation::inkRect(const Rect& r, const CaptionColour& colour) {
    for (int64_t y = r.top; y < r.bottom; ++y)
        for (int64_t x = r.left; x < r.right; ++x)
            ink[{x, y}] = colour;
}

void Expectation::inkLabelGlyph(const platform::Glyph& glyph, int64_t left, int64_t top, bool half,
                                const CaptionColour& colour) {
    // Half height takes the odd rows of the glyph: 31 rows become 15, read from rows 1, 3 and so
    // on up to 29.
    const uint32_t rows = half ? glyph.metrics.blackBoxY / 2 : glyph.metrics.blackBoxY;
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t gx = 0; gx < glyph.metrics.blackBoxX; ++gx)
            if (glyph.pixel(gx, half ? 2 * i + 1 : i)) ink[{left + gx, top + i}] = colour;
}

void Expectation::inkTitleGlyph(const platform::Glyph& glyph, int64_t x, int64_t c, int64_t shift, int64_t n,
                                bool half, const CaptionColour& colour) {
    for (uint32_t gy = 0; gy < glyph.metrics.blackBoxY; ++gy) {
        const int64_t row = gy + shift;
        int64_t line;
        if (!half) {
            if (row >= n) continue;
            line = row;
        } else {
            if (row % 2 == 0 || (row - 1) / 2 >= n) continue;
            line = (row - 1) / 2;
        }
        for (uint32_t gx = 0; gx < std::min<uint32_t>(glyph.metrics.blackBoxX, 32); ++gx)
            if (glyph.pixel(gx, gy)) ink[{x + gx, c + line}] = colour;
    }
}

void expectDrawn(const TestFrame& before, const TestFrame& after, const Expectation& expected) {
    ASSERT_EQ(before.storage().size(), after.storage().size());
    const size_t guard = before.guard();
    const size_t bpp = bytesPerPixel(before.format());
    const size_t end = before.storage().size() - guard;
    // Chroma is compared loosely: a changed byte may hold the u or v of any expected colour,
    // whichever of the two belongs at that position.
    std::set<uint8_t> chroma;
    for (const auto& [at, colour] : expected.ink)
        chroma.insert({colour.u, colour.v});
    auto inArea = [&](int64_t x, int64_t y) {
        return std::any_of(expected.areas.begin(), expected.areas.end(), [&](const Rect& r) {
            return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        });
    };
    int failures = 0;
    // Prints the first 8 mismatches but counts them all, so a badly wrong frame does not flood the
    // log.
    auto fail = [&](const std::string& what) {
        if (++failures <= 8) ADD_FAILURE() << what;
    };
    for (size_t i = 0; i < before.storage().size(); ++i) {
        const uint8_t was = before.storage()[i], is = after.storage()[i];
        // Below guard this subtraction wraps around, which is defined for size_t. The guard test
        // has to come before the values derived from it are used.
        const size_t offset = i - guard;
        const auto y = static_cast<int64_t>(offset / before.stride());
        const auto byteInRow = offset % before.stride();
        const auto x = static_cast<int64_t>(byteInRow / bpp);
        if (i < guard || i >= end) {
            if (was != is) fail("guard zone byte " + std::to_string(i) + " written");
            continue;
        }
        if (byteInRow >= before.width() * bpp) {
            if (was != is) fail("row padding written at line " + std::to_string(y));
            continue;
        }
        auto inked = expected.ink.find({x, y});
        const bool chromaByte = before.format() == PixelFormat::Yuy2 && byteInRow % 2 == 1;
        const std::string where = " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        if (chromaByte) {
            if (was != is && (!inArea(x, y) || !chroma.count(is)))
                fail("chroma byte " + std::to_string(is) + where + " outside the caption or not its colour");
            continue;
        }
        uint8_t want = was;
        if (inked != expected.ink.end()) {
            const CaptionColour& c = inked->second;
            want = before.format() == PixelFormat::Yuy2 ? c.y
                                                        : (byteInRow % 3 == 0   ? c.b
                                                           : byteInRow % 3 == 1 ? c.g
                                                                                : c.r);
            if (!inArea(x, y)) fail("expected ink outside every area" + where);
        }
        if (is != want)
            fail("byte " + std::to_string(is) + " where " + std::to_string(want) + " belongs" + where);
    }
    EXPECT_EQ(failures, 0);
}

void expectOnlyPixelBytesChanged(const TestFrame& before, const TestFrame& after) {
    const size_t guard = before.guard(), end = before.storage().size() - guard;
    const size_t rowBytes = static_cast<size_t>(before.width()) * bytesPerPixel(before.format());
    for (size_t i = 0; i < before.storage().size(); ++i) {
        const bool pixel = i >= guard && i < end && (i - guard) % before.stride() < rowBytes;
        if (!pixel && after.storage()[i] != before.storage()[i]) {
            ADD_FAILURE() << "byte " << i << " outside the frame's pixels written";
            return;
        }
    }
}

int64_t changedPixels(const TestFrame& before, const TestFrame& after, const Rect& area) {
    const uint32_t bpp = bytesPerPixel(before.format());
    int64_t n = 0;
    // The area may reach past the frame and is clipped, as pixel() makes no check. A YUY2 pixel is
    // compared as its luma byte plus one chroma byte, so a change of V alone counts for the odd
    // pixel of a pair.
    for (int64_t y = std::max<int64_t>(area.top, 0); y < std::min<int64_t>(area.bottom, before.height()); ++y)
        for (int64_t x = std::max<int64_t>(area.left, 0); x < std::min<int64_t>(area.right, before.width());
             ++x)
            n += !std::equal(before.pixel(x, y), before.pixel(x, y) + bpp, after.pixel(x, y));
    return n;
}

bool patternInk(uint32_t x, uint32_t y) {
    // The top row and left column are fully inked, so a shifted glyph shows at those edges.
    // Elsewhere the sum decides: (1, 1) gives 8 % 7 = 1 and is inked, (2, 1) gives 13 % 7 = 6 and
    // is not.
    return (x * 5 + y * 3) % 7 < 4 || x == 0 || y == 0;
}

const platform::Glyph& labelGlyph(char c) {
    static const std::map<char, platform::Glyph> glyphs = [] {
        std::map<char, platform::Glyph> m;
        for (int d = 0; d < 10; ++d) {
            // Digits differ in width, from 14 to 23, and their heights cycle through 30, 32, 34
            // and 36, so a layout that assumes a fixed size fails. The digit 3 is 17 by 36.
            const uint32_t h = 30 + (d % 4) * 2;
            m['0' + d] = platform::FakeGlyphSource::box(14 + d, h, h, patternInk);
        }
        m['c'] = platform::FakeGlyphSource::box(18, 22, 22, patternInk);
        m['h'] = platform::FakeGlyphSource::box(21, 30, 30, patternInk);
        m['C'] = platform::FakeGlyphSource::box(20, 30, 30, patternInk);
        m['S'] = platform::FakeGlyphSource::box(19, 30, 30, patternInk);
        m['V'] = platform::FakeGlyphSource::box(22, 31, 31, patternInk);
        return m;
    }();
    // at() throws for a character without a glyph, so defineLabelGlyphs must list characters from
    // this map only.
    return glyphs.at(c);
}

void defineLabelGlyphs(platform::FakeGlyphSource& source) {
    for (char c : std::string("0123456789chCSV"))
        source.define(static_cast<uint8_t>(c), labelGlyph(c));
}

LabelLayout labelLayout(const std::string& text, int64_t width, int64_t margin, int64_t labelTop,
                        int64_t size, uint32_t titleSize, bool half, const CaptionColour& colour) {
    return labelLayout(labelGlyph, text, width, margin, labelTop, size, titleSize, half, colour);
}

LabelLayout labelLayout(const std::function<const platform::Glyph&(char)>& glyphFor, const std::string& text,
                        int64_t width, int64_t margin, int64_t labelTop, int64_t size, uint32_t titleSize,
                        bool half, const CaptionColour& colour) {
    LabelLayout out;
    int64_t right = width - margin;
    // Glyphs are placed from right to left, so boxes[0] belongs to the last character of the text.
    for (auto c = text.rbegin(); c != text.rend(); ++c) {
        const platform::Glyph& g = glyphFor(*c);
        const int64_t w = g.metrics.blackBoxX;
        const int64_t h = half ? g.metrics.blackBoxY / 2 : g.metrics.blackBoxY;
        // Glyphs of different heights share a bottom line, at labelTop + size, or labelTop + size
        // / 2 when half is set.
        const int64_t top = labelTop + (half ? size / 2 : size) - h, left = right - w;
        out.boxes.push_back(
            {left, top, left + w + (w & 1), top + h});  // an odd width's last pair sets a chroma byte
        out.expected.inkLabelGlyph(g, left, top, half, colour);
        // With width 720, margin 16 and titleSize 16, a final 1 of 15 columns covers 689 to 703
        // and its box ends at 705; the next right edge is 704 - 15 - 3 = 686. Above titleSize 16
        // the gap is 4.
        right -= w + 3 + (titleSize > 16 ? 1 : 0);
    }
    out.expected.areas = out.boxes;
    return out;
}

bool writePng(const TestFrame& frame, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to setjmp, which then returns non-zero, so this
    // branch handles both a failed setup and a failed write. The null test comes first because
    // png_jmpbuf needs a valid png.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, frame.width(), frame.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> rgb(frame.width() * 3);
    auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
    for (uint32_t y = 0; y < frame.height(); ++y) {
        for (uint32_t x = 0; x < frame.width(); ++x) {
            const uint8_t* p = frame.pixel(x, y);
            uint8_t* out = &rgb[x * 3];
            if (frame.format() == PixelFormat::Bgr24) {
                out[0] = p[2], out[1] = p[1], out[2] = p[0];
                continue;
            }
            // Two YUY2 pixels share U and V, in bytes 1 and 3 of the pair, so x = 5 takes its
            // chroma from the pair at 4.
            const uint8_t* pair = frame.pixel(x & ~1u, y);
            const double luma = p[0], u = pair[1] - 128.0, v = pair[3] - 128.0;
            // Luma goes in as stored, without range expansion: 16 with neutral chroma comes out as
            // grey 16.
            out[0] = clamp(luma + 1.402 * v);
            out[1] = clamp(luma - 0.344 * u - 0.714 * v);
            out[2] = clamp(luma + 1.772 * u);
        }
        png_write_row(png, rgb.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered data may be written out just now, so a failing close counts as a failed write.
    return std::fclose(file) == 0;
}

}  // namespace scrivlet::test
