#pragma once
// The real glyph source: fontconfig chooses the font file for a face, FreeType rasterises it in
// monochrome. Shift-JIS codes reach the font as Unicode through iconv "CP932". Fonts and glyphs are
// cached; every call takes one lock, so one source serves any number of threads.

#include <memory>
#include <optional>
#include <string>

#include "glyphs/GlyphSource.h"

namespace platform {

class FontGlyphSource final : public GlyphSource {
  public:
    // What fontconfig chose for a face.
    struct Match {
        std::string family;
        std::string file;
        bool coversCharSet = false;  // e.g. kana and kanji for Shift-JIS
        bool emboldened = false;     // bold asked of a face that has no bold of its own
    };

    FontGlyphSource();
    ~FontGlyphSource() override;
    FontGlyphSource(const FontGlyphSource&) = delete;
    FontGlyphSource& operator=(const FontGlyphSource&) = delete;

    std::string checkFont(const FontRequest& font) override;
    std::shared_ptr<const Glyph> glyph(const FontRequest& font, uint16_t code) override;

    // Null when fontconfig offers no font file at all.
    std::optional<Match> match(const FontRequest& font);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process's glyph source, made on first use and kept until exit (the screen DC's counterpart).
std::shared_ptr<FontGlyphSource> systemGlyphSource();

}  // namespace platform
