/*
 * Turns a character code into a 1-bit glyph in two cached stages: fontconfig picks a file for a
 * face, character set and boldness, then FreeType opens it at the requested height and draws the
 * code. glyph() runs open(), which relies on find() and lookUp(), and then render(), whose bitmap
 * tightGlyph() crops to its ink. match() and checkFont() stop after the choice of font. Impl holds
 * all the shared state and its methods take no lock themselves; the public calls hold the mutex
 * from start to end.
 */
#include "glyphs/FontGlyphSource.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "glyphs/Cp932Decoder.h"

namespace platform {
namespace {

// Far above any caption; keeps one bitmap below a few megabytes.
constexpr int32_t kMaxHeight = 2048;
// Distinct fonts kept open; a host that keeps changing the label size must not grow us forever.
constexpr size_t kMaxFonts = 16;

bool isBold(const FontRequest& font) {
    // Every weight is reduced to regular or bold here, so 400 and 500 share one match and one open
    // font.
    return font.weight >= 600;
}

// Characters that must be in a font that claims the character set (hiragana A, kanji KAN).
bool coversCharSet(FcCharSet* charset, uint8_t charSet) {
    // Coverage is tested for Shift-JIS only; other character sets count as covered.
    if (charSet != kShiftJisCharSet) return true;
    return charset && FcCharSetHasChar(charset, 0x3042) && FcCharSetHasChar(charset, 0x6F22);
}

// A blank 1 x 1 box: what GDI reports for a character without ink.
std::shared_ptr<Glyph> blankGlyph(int16_t advance) {
    auto g = std::make_shared<Glyph>();
    g->metrics = {1, 1, 0, 0, advance, 0};
    g->wordsPerRow = 1;
    g->rows.assign(1, 0);
    return g;
}

// GDI's positive height is the cell (win ascent + win descent), not the em: scale to the em.
uint32_t pixelsPerEm(FT_Face face, int32_t cellHeight) {
    int64_t cell = face->ascender - face->descender;
    // FreeType gives version 0xFFFF when the font has no usable OS/2 table; the face's own
    // ascender and descender (which is negative below the baseline) then make up the cell.
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
        cell = os2->usWinAscent + os2->usWinDescent;
    if (cell <= 0) cell = face->units_per_EM;
    // Rounded to nearest: 1000 units per em, a cell of 1200 units and a height of 24 give (24000 +
    // 600) / 1200 = 20 pixels per em.
    int64_t ppem = (int64_t{cellHeight} * face->units_per_EM + cell / 2) / cell;
    return static_cast<uint32_t>(std::max<int64_t>(1, ppem));
}

bool selectSize(FT_Face face, int32_t cellHeight) {
    // A width of 0 means the same as the height.
    if (FT_IS_SCALABLE(face)) return FT_Set_Pixel_Sizes(face, 0, pixelsPerEm(face, cellHeight)) == 0;
    if (face->num_fixed_sizes <= 0) return false;
    // A bitmap-only face cannot be scaled, so the strike nearest in height is taken; on a tie the
    // earlier one stays.
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (std::abs(face->available_sizes[i].height - cellHeight) <
            std::abs(face->available_sizes[best].height - cellHeight))
            best = i;
    return FT_Select_Size(face, best) == 0;
}

// Reads FreeType's bitmap (1-bit, or grey from an embedded strike) as ink or not.
class BitmapReader {
  public:
    // A 1-bit source is read in place, so it must outlive the reader; any other format is
    // converted to one byte per pixel first.
    BitmapReader(FT_Library library, const FT_Bitmap& source) : library_(library) {
        // Needed for 1-bit sources too, because the destructor releases converted_ in both cases.
        FT_Bitmap_Init(&converted_);
        grey_ = source.pixel_mode != FT_PIXEL_MODE_MONO;
        if (grey_) FT_Bitmap_Convert(library, &source, &converted_, 1);
        bm_ = grey_ ? &converted_ : &source;
    }
    ~BitmapReader() { FT_Bitmap_Done(library_, &converted_); }
    BitmapReader(const BitmapReader&) = delete;
    BitmapReader& operator=(const BitmapReader&) = delete;

    bool ink(uint32_t x, uint32_t y) const {
        const int pitch = bm_->pitch;
        // With a negative pitch the rows lie bottom-up in the buffer: of 10 rows, y = 0 is read
        // from the tenth.
        const uint8_t* row = pitch >= 0 ? bm_->buffer + static_cast<size_t>(y) * pitch
                                        : bm_->buffer + static_cast<size_t>(bm_->rows - 1 - y) * -pitch;
        // Grey counts as ink from the middle level up: 128 of 256 levels, 2 of 4. In 1-bit rows
        // the leftmost pixel is the highest bit of its byte.
        return grey_ ? row[x] >= (bm_->num_grays + 1) / 2 : (row[x / 8] >> (7 - x % 8)) & 1;
    }

  private:
    FT_Library library_;
    FT_Bitmap converted_;
    const FT_Bitmap* bm_;
    bool grey_;
};

// GDI's black box is the inked box; FreeType's bitmap may carry empty rows and columns around it.
std::shared_ptr<Glyph> tightGlyph(const BitmapReader& bitmap, uint32_t width, uint32_t height, int32_t left,
                                  int32_t top, int16_t advance) {
    // The box is half-open, [x0, x1) by [y0, y1), and starts inside out, so it stays that way when
    // no pixel has ink.
    uint32_t x0 = width, x1 = 0, y0 = height, y1 = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (bitmap.ink(x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
            }
    if (x0 >= x1) return blankGlyph(advance);
    auto g = std::make_shared<Glyph>();
    // The origin moves with the crop: x grows to the right, so skipped columns are added to
    // `left`; `top` is measured upwards from the baseline, so skipped rows are subtracted.
    g->metrics = {x1 - x0, y1 - y0, left + static_cast<int32_t>(x0), top - static_cast<int32_t>(y0),
                  advance, 0};
    // Rows are padded to whole 32-bit words: 32 pixels take one word, 33 take two.
    g->wordsPerRow = (g->metrics.blackBoxX + 31) / 32;
    g->rows.assign(static_cast<size_t>(g->wordsPerRow) * g->metrics.blackBoxY, 0);
    // The leftmost pixel goes into the top bit of a word: column 3 of the box sets 0x10000000.
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            if (bitmap.ink(x, y))
                g->rows[(y - y0) * g->wordsPerRow + (x - x0) / 32] |= 0x80000000u >> ((x - x0) % 32);
    return g;
}

}  // namespace

struct FontGlyphSource::Impl {
    struct MatchKey {
        std::string face;
        uint8_t charSet;
        bool bold;
        auto operator<=>(const MatchKey&) const = default;
    };
    struct FoundFont {
        Match match;
        int index = 0;
        int weight = 0;
    };
    // Height belongs to this key but not to MatchKey, so one fontconfig answer serves every size
    // of a face.
    struct FontKey {
        MatchKey match;
        int32_t height;
        auto operator<=>(const FontKey&) const = default;
    };
    // Owns its face together with the glyphs drawn from it. The face belongs to `library`, so it
    // must be released while the library still exists.
    struct OpenFont {
        FT_Face face = nullptr;
        bool embolden = false;
        std::map<uint16_t, std::shared_ptr<const Glyph>> glyphs;
        ~OpenFont() {
            if (face) FT_Done_Face(face);
        }
    };

    std::mutex mutex;
    FcConfig* config = nullptr;
    FT_Library library = nullptr;
    glyphs_internal::Cp932Decoder cp932;
    // Failed lookups are kept as empty values and not repeated. Entries are not erased, so the
    // references find() returns stay valid as the map grows.
    std::map<MatchKey, std::optional<FoundFont>> matches;
    std::map<FontKey, std::unique_ptr<OpenFont>> fonts;

    // Either library may fail to start and leave a null pointer here; lookUp() tests `config`,
    // open() and checkFont() test `library`.
    Impl() {
        config = FcInitLoadConfigAndFonts();
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~Impl() {
        // Faces go first: FT_Done_FreeType destroys those still open, and FT_Done_Face would then
        // run on freed memory.
        fonts.clear();
        if (library) FT_Done_FreeType(library);
        if (config) FcConfigDestroy(config);
    }

    const std::optional<FoundFont>& find(const FontRequest& request) {
        MatchKey key{request.face, request.charSet, isBold(request)};
        auto it = matches.find(key);
        if (it == matches.end()) it = matches.emplace(key, lookUp(key)).first;
        return it->second;
    }

    // Asks fontconfig for the best file. It answers with the nearest font, not necessarily the one
    // named, which is why the result also records the family and the coverage.
    std::optional<FoundFont> lookUp(const MatchKey& key) {
        if (!config) return std::nullopt;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.face.c_str()));
        // A face fontconfig does not know ("ＭＳ ゴシック") falls to a Gothic of the right language.
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        if (key.charSet == kShiftJisCharSet)
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddInteger(pattern, FC_WEIGHT, key.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        // FcFontMatch expects both substitutions to have been done: the configuration's rules
        // first, then defaults for whatever is still unset.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* found = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!found) return std::nullopt;

        std::optional<FoundFont> font;
        FcChar8* file = nullptr;
        // Strings and sets read from `found` still belong to it, so they are copied or examined
        // before it is destroyed below. Without a file name the result stays empty.
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
            font.emplace();
            font->match.file = reinterpret_cast<const char*>(file);
            FcChar8* family = nullptr;
            if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch)
                font->match.family = reinterpret_cast<const char*>(family);
            FcPatternGetInteger(found, FC_INDEX, 0, &font->index);
            if (FcPatternGetInteger(found, FC_WEIGHT, 0, &font->weight) != FcResultMatch)
                font->weight = FC_WEIGHT_REGULAR;
            FcCharSet* charset = nullptr;
            FcPatternGetCharSet(found, FC_CHARSET, 0, &charset);
            font->match.coversCharSet = coversCharSet(charset, key.charSet);
            // fontconfig marks a regular face matched for bold with "embolden" (and reports the asked
            // weight).
            FcBool embolden = FcFalse;
            // Without the flag, a face lighter than demibold is taken to need simulated bold.
            if (FcPatternGetBool(found, FC_EMBOLDEN, 0, &embolden) != FcResultMatch)
                embolden = font->weight < FC_WEIGHT_DEMIBOLD;
            font->match.emboldened = key.bold && embolden;
        }
        FcPatternDestroy(found);
        return font;
    }

    // Returns the cached font or opens it; null for an unusable height or a failed step, and
    // failures to open or size a face are not cached. The pointer lasts only until a later call
    // empties the cache, so it must not be kept beyond the lock.
    OpenFont* open(const FontRequest& request) {
        if (!library || request.height <= 0 || request.height > kMaxHeight) return nullptr;
        FontKey key{{request.face, request.charSet, isBold(request)}, request.height};
        if (auto it = fonts.find(key); it != fonts.end()) return it->second.get();
        const auto& found = find(request);
        if (!found) return nullptr;
        auto font = std::make_unique<OpenFont>();
        if (FT_New_Face(library, found->match.file.c_str(), found->index, &font->face) != 0) {
            // Keeps the destructor from releasing a face that was not opened.
            font->face = nullptr;
            return nullptr;
        }
        if (!selectSize(font->face, request.height)) return nullptr;
        font->embolden = found->match.emboldened;
        // A full cache is dropped whole. The new font is not in it yet, and glyphs already handed
        // out live on through their shared pointers.
        if (fonts.size() >= kMaxFonts) fonts.clear();
        return fonts.emplace(key, std::move(font)).first->second.get();
    }

    // Draws one code with an open font; null when FreeType cannot load or render it. A code
    // outside CP932 is drawn as the font's missing-character picture.
    std::shared_ptr<const Glyph> render(OpenFont& font, const FontRequest& request, uint16_t code) {
        char32_t unicode = code;
        bool known = true;
        if (request.charSet == kShiftJisCharSet) {
            auto decoded = cp932.decode(code);
            known = decoded.has_value();
            unicode = decoded.value_or(0);
        }
        // A control character (carriage return in a title) has no picture, not the missing box.
        if (known && (unicode < 0x20 || unicode == 0x7F)) return blankGlyph(0);

        // Index 0 is the missing-character glyph; FT_Get_Char_Index also returns it for a
        // character the font lacks.
        FT_UInt index = known ? FT_Get_Char_Index(font.face, unicode) : 0;
        FT_Int32 flags = FT_LOAD_TARGET_MONO;
        // Simulated bold works on outlines, so embedded bitmaps are passed over.
        if (font.embolden) flags |= FT_LOAD_NO_BITMAP;
        if (FT_Load_Glyph(font.face, index, flags) != 0) return nullptr;
        FT_GlyphSlot slot = font.face->glyph;
        if (font.embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_EmboldenXY(&slot->outline, 64, 0);  // one pixel wider, as GDI's simulated bold
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
            return nullptr;

        // The advance is in 1/64 pixel and rounded to nearest: 600 becomes (600 + 32) >> 6 = 9.
        // Simulated bold adds the pixel by which the outline was widened.
        auto advance = static_cast<int16_t>(((slot->advance.x + 32) >> 6) + (font.embolden ? 1 : 0));
        BitmapReader bitmap(library, slot->bitmap);
        auto g = tightGlyph(bitmap, slot->bitmap.width, slot->bitmap.rows, slot->bitmap_left,
                            slot->bitmap_top, advance);
        // Set even when the font's own missing-character picture has no ink and came back as a
        // blank box.
        g->missing = index == 0;
        return g;
    }
};

FontGlyphSource::FontGlyphSource() : impl_(std::make_unique<Impl>()) {}
FontGlyphSource::~FontGlyphSource() = default;

std::optional<FontGlyphSource::Match> FontGlyphSource::match(const FontRequest& font) {
    std::lock_guard lock(impl_->mutex);
    const auto& found = impl_->find(font);
    if (!found) return std::nullopt;
    return found->match;
}

// Checks in the order a glyph depends on them: FreeType, the converter, a font file, then its
// coverage. The first failure is returned as text, and an empty string means none was found.
std::string FontGlyphSource::checkFont(const FontRequest& font) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->library) return "the FreeType library could not be initialised";
    if (font.charSet == kShiftJisCharSet && !impl_->cp932.available())
        return "iconv has no \"CP932\" converter, so Shift-JIS text cannot reach the font (glibc's gconv "
               "modules are missing)";
    const auto& found = impl_->find(font);
    if (!found) return "fontconfig offers no font file at all for the face \"" + font.face + "\"";
    if (!found->match.coversCharSet)
        return "no Japanese Gothic font is installed for the face \"" + font.face +
               "\" (fontconfig offers \"" + found->match.family +
               "\", which has no kana or kanji): install one, e.g. the Debian package "
               "fonts-ipafont-gothic";
    return {};
}

std::shared_ptr<const Glyph> FontGlyphSource::glyph(const FontRequest& font, uint16_t code) {
    std::lock_guard lock(impl_->mutex);
    Impl::OpenFont* open = impl_->open(font);
    if (!open) return nullptr;
    // The slot is added before drawing, so a code that fails to render stays cached as null and is
    // not tried again while this font remains open.
    auto [it, added] = open->glyphs.try_emplace(code);
    if (added) it->second = impl_->render(*open, font, code);
    return it->second;
}

std::shared_ptr<FontGlyphSource> systemGlyphSource() {
    // The language runs this initialisation once even if several threads make the first call
    // together.
    static const auto source = std::make_shared<FontGlyphSource>();
    return source;
}

}  // namespace platform
