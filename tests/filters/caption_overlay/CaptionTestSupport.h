#pragma once
// Frames with guard zones, the fake glyphs the caption tests draw with, and a checker that holds a
// drawn frame against the areas and ink a test expects.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CaptionColour.h"
#include "TelopTypes.h"
#include "glyphs/GlyphSource.h"
#include "platform/FakeGlyphSource.h"

namespace scrivlet::test {

// A frame in its own storage: guard bytes before and after, padding after each row, every byte of
// picture and padding set from a fixed pseudo-random sequence.
class TestFrame {
  public:
    TestFrame(PixelFormat format, uint32_t width, uint32_t height, uint32_t padding = 0, size_t guard = 256);

    VideoFrame view();
    PixelFormat format() const { return format_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t stride() const { return stride_; }
    const std::vector<uint8_t>& storage() const { return storage_; }
    size_t guard() const { return guard_; }
    const uint8_t* pixel(uint32_t x, uint32_t y) const;  // YUY2: the pixel's 2 bytes; BGR: its 3
    bool operator==(const TestFrame& other) const { return storage_ == other.storage_; }

  private:
    PixelFormat format_;
    uint32_t width_, height_, stride_;
    size_t guard_;
    std::vector<uint8_t> storage_;
};

struct Rect {
    int64_t left, top, right, bottom;  // right and bottom exclusive
};

// What a drawn frame may differ in: changed bytes only inside the areas; the listed pixels inked
// with their colour (Y of YUY2, B, G, R of BGR; a later entry wins); chroma bytes only with the U or
// V of a colour used; every other Y or BGR pixel unchanged.
struct Expectation {
    std::vector<Rect> areas;
    std::map<std::pair<int64_t, int64_t>, CaptionColour> ink;

    void inkRect(const Rect& r, const CaptionColour& colour);
    // Glyph pixel (gx, gy) at (left + gx, top + gy); in half height glyph rows 1, 3, 5, ... at top + 0, 1, 2,
    // ...
    void inkLabelGlyph(const platform::Glyph& glyph, int64_t left, int64_t top, bool half,
                       const CaptionColour& c);
    // A title record at (x, c): glyph row gy sits at record row gy + shift; n rows are drawn (in half
    // height record rows 1, 3, 5, ...).
    void inkTitleGlyph(const platform::Glyph& glyph, int64_t x, int64_t c, int64_t shift, int64_t n,
                       bool half, const CaptionColour& colour);
};

// Fails the current test with the first differences found.
void expectDrawn(const TestFrame& before, const TestFrame& after, const Expectation& expected);

// Values aside: guard zones and row padding are unchanged.
void expectOnlyPixelBytesChanged(const TestFrame& before, const TestFrame& after);

// Changed pixels between two frames, for ink counts.
int64_t changedPixels(const TestFrame& before, const TestFrame& after, const Rect& area);

// The label glyphs: digits and the letters of "ch", "C", "S", "V", with distinct boxes and a
// pattern that tells rows and columns apart.
const platform::Glyph& labelGlyph(char c);
void defineLabelGlyphs(platform::FakeGlyphSource& source);
bool patternInk(uint32_t x, uint32_t y);

struct LabelLayout {
    Expectation expected;
    std::vector<Rect> boxes;  // one per character, from the last
};

// The label of labelGlyph characters as the arithmetic places it: right edge width - margin,
// bottoms on label top + size, gaps of 3 (4 above title size 16).
LabelLayout labelLayout(const std::string& text, int64_t width, int64_t margin, int64_t labelTop,
                        int64_t size, uint32_t titleSize, bool half, const CaptionColour& colour);
// The same with the glyphs of a real source.
LabelLayout labelLayout(const std::function<const platform::Glyph&(char)>& glyphFor, const std::string& text,
                        int64_t width, int64_t margin, int64_t labelTop, int64_t size, uint32_t titleSize,
                        bool half, const CaptionColour& colour);

// Writes the frame as an RGB PNG (YUY2 converted with BT.601); false on failure.
bool writePng(const TestFrame& frame, const std::string& path);

}  // namespace scrivlet::test
