#pragma once
// A glyph source of known boxes: every character a test defines has the same glyph in every font;
// any other character fails as GetGlyphOutline would. Records which fonts were asked for.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "glyphs/GlyphSource.h"

namespace platform {

class FakeGlyphSource final : public GlyphSource {
  public:
    using Ink = std::function<bool(uint32_t x, uint32_t y)>;

    // A width x height black box whose pixel (x, y) is ink where ink says (all ink without one).
    static Glyph box(uint32_t width, uint32_t height, int32_t originY, const Ink& ink = {},
                     int16_t advance = 0);

    void define(uint16_t code, Glyph glyph);
    // checkFont's answer for every font (empty: installed).
    void setFontProblem(std::string problem);
    // Distinct fonts asked for, in the order of their first request.
    std::vector<FontRequest> fontsRequested() const;

    std::string checkFont(const FontRequest& font) override;
    std::shared_ptr<const Glyph> glyph(const FontRequest& font, uint16_t code) override;

  private:
    mutable std::mutex mutex_;
    std::map<uint16_t, std::shared_ptr<const Glyph>> glyphs_;
    std::string problem_;
    std::vector<FontRequest> requested_;
};

}  // namespace platform
