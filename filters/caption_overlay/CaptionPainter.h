#pragma once
// Draws the two captions into a frame: the channel label in the top-right corner and the laid-out
// programme title, with its box, along the bottom.

#include <string_view>

#include "CaptionColour.h"
#include "CaptionGeometry.h"
#include "PixelWriter.h"
#include "TitleLayout.h"
#include "glyphs/GlyphSource.h"

namespace scrivlet {

struct LabelStyle {
    const platform::FontRequest& font;  // height = label size
    uint32_t size;                   // label size
    uint32_t titleSize;              // the gap between characters grows with the title size
    const CaptionColour& colour;
};

struct TitleStyle {
    uint32_t size;
    const CaptionColour& colour;
    const CaptionColour& boxColour;
    bool box;
};

// The characters from the last to the first, right-aligned at width - x margin, bottoms on the line
// label top + size. A character the font cannot give is left out.
void drawLabel(const PixelWriter& out, platform::GlyphSource& glyphs, std::string_view text,
               const LabelStyle& style, const CaptionGeometry& geometry);

// Lines of title size rows from height - title offset down; wraps at a carriage return or the right
// margin and stops before a line that would reach the frame bottom.
void drawTitle(const PixelWriter& out, const TitleLayout& title, const TitleStyle& style,
               const CaptionGeometry& geometry);

}  // namespace scrivlet
