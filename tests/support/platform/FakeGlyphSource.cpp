/*
 * Keeps the defined glyphs in a map by character code and hands them out as shared pointers to
 * const, all under one mutex, so a test may define more while other threads ask.
 */
#include "platform/FakeGlyphSource.h"

#include <algorithm>

namespace platform {

Glyph FakeGlyphSource::box(uint32_t width, uint32_t height, int32_t originY, const Ink& ink,
                           int16_t advance) {
    Glyph g;
    // An advance of 0 stands for width + 1, so a box cannot be given a real advance of 0.
    g.metrics = {width, height, 0, originY, advance ? advance : static_cast<int16_t>(width + 1), 0};
    // Rows are padded to whole 32-bit words with the leftmost pixel in the top bit: width 33 takes
    // 2 words, and x = 32 is the top bit of the second.
    g.wordsPerRow = (width + 31) / 32;
    g.rows.assign(static_cast<size_t>(g.wordsPerRow) * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (!ink || ink(x, y)) g.rows[y * g.wordsPerRow + x / 32] |= 0x80000000u >> (x % 32);
    return g;
}

void FakeGlyphSource::define(uint16_t code, Glyph glyph) {
    std::lock_guard lock(mutex_);
    glyphs_[code] = std::make_shared<const Glyph>(std::move(glyph));
}

void FakeGlyphSource::setFontProblem(std::string problem) {
    std::lock_guard lock(mutex_);
    problem_ = std::move(problem);
}

std::vector<FontRequest> FakeGlyphSource::fontsRequested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

std::string FakeGlyphSource::checkFont(const FontRequest&) {
    std::lock_guard lock(mutex_);
    return problem_;
}

std::shared_ptr<const Glyph> FakeGlyphSource::glyph(const FontRequest& font, uint16_t code) {
    std::lock_guard lock(mutex_);
    // Noted before the lookup, so a font is listed even when the character is undefined.
    if (std::find(requested_.begin(), requested_.end(), font) == requested_.end()) requested_.push_back(font);
    auto it = glyphs_.find(code);
    return it == glyphs_.end() ? nullptr : it->second;
}

}  // namespace platform
