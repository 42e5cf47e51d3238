// Runs with FONTCONFIG_FILE naming a configuration whose only fonts have no Japanese.
#include <gtest/gtest.h>

#include <filesystem>

#include "CTelopInPlaceFilter.h"
#include "glyphs/FontGlyphSource.h"

using namespace scrivlet;

TEST(TelopMissingFont, StartingIsAClearErrorNotABlankLabel) {
    const platform::FontRequest label{"ＭＳ ゴシック", 48, 400, platform::kShiftJisCharSet};
    // The problem text is taken from the same kind of source the filter uses, so the last check
    // compares the two word for word.
    platform::FontGlyphSource source;
    const std::string problem = source.checkFont(label);
    ASSERT_FALSE(problem.empty());
    // The wording is checked only where this font directory exists. A font is still matched there,
    // but it is reported as not covering the character set.
    if (std::filesystem::exists("/usr/share/fonts/truetype/dejavu")) {
        EXPECT_NE(problem.find("no Japanese Gothic font is installed"), std::string::npos) << problem;
        EXPECT_NE(problem.find("fonts-ipafont-gothic"), std::string::npos) << problem;
        auto match = source.match(label);
        ASSERT_TRUE(match);
        EXPECT_FALSE(match->coversCharSet);
    }

    CTelopInPlaceFilter filter;  // the system's fonts
    ASSERT_EQ(filter.CheckInputType({PixelFormat::Yuy2, 720, 480}), S_OK);
    // Accepting a format does not need the font; only starting does.
    EXPECT_EQ(filter.StartStreaming(), E_FAIL);
    EXPECT_EQ(filter.StartError(), problem);
}
