// The pictures' machine-readable band: written into every size and layout, read back, refused in
// snow and when damaged, and clear of the channel label and the title.

#include <gtest/gtest.h>

#include <vector>

#include "Band.h"
#include "Scene.h"
#include "SimulatedVideoSource.h"

namespace {

using namespace devices;

// Crosses every capture size with four layouts, so a loop over the result covers top-down and
// bottom-up pictures alike. BGR24 is the one layout made in both row orders.
std::vector<PictureFormat> everyFormat() {
    std::vector<PictureFormat> out;
    for (const FrameSize& s : kCaptureSizes)
        for (auto [layout, bottomUp] : {std::pair{PixelLayout::YUY2, false},
                                        {PixelLayout::BGR24, true},
                                        {PixelLayout::BGR24, false},
                                        {PixelLayout::Luma8, false}})
            out.push_back(PictureFormat::Make(layout, s.width, s.height, bottomUp));
    return out;
}

// The layout's numeric value indexes the names, so their order must follow PixelLayout's, and a
// layout added there needs a name here or the index runs past the array.
std::string describe(const PictureFormat& f) {
    const char* names[] = {"YUY2", "BGR", "luma"};
    return std::string(names[static_cast<int>(f.layout)]) + " " + std::to_string(f.width) + "x" +
           std::to_string(f.height) + (f.bottomUp ? " bottom-up" : "");
}

TEST(Band, EveryWordComesBackFromEveryFormat) {
    const BandWord words[] = {{0, 12, 0},  {0, 12, 1},    {3, 63, 65535},
                              {1, 0, 300}, {2, 0, 12345}, {0, 127, 40000}};
    for (const PictureFormat& f : everyFormat()) {
        // One picture per format takes all the words in turn, so each stamp must fully replace the
        // one before it, dark blocks as well as bright ones.
        auto picture = PrepareScene(Scene::ColourBars, f, PictureControls{});
        for (const BandWord& w : words) {
            StampBand(picture.data(), f, EncodeBand(w));
            BandWord read;
            // ASSERT ends the test here because comparing a word that was not read would say
            // nothing.
            ASSERT_TRUE(ReadBand(picture.data(), picture.size(), f, &read)) << describe(f);
            EXPECT_EQ(read, w) << describe(f);
        }
    }
}

TEST(Band, TheFrameNumberWrapsAt16Bits) {
    BandWord w;
    // 70000 is 65536 + 4464, so the word that comes back carries frame 4464 and is still accepted
    // as valid.
    ASSERT_TRUE(DecodeBand(EncodeBand({0, 4, 70000}), &w));
    EXPECT_EQ(w.frame, 70000u & 0xFFFF);
}

TEST(Band, SnowAndPicturesWithoutABandAreNotRead) {
    for (const PictureFormat& f : everyFormat()) {
        if (f.layout == PixelLayout::Luma8) continue;
        auto snow = PrepareSnow(f);
        // The snow is one prepared buffer. Each frame number picks a start offset in it, and the
        // read is held to one frame's bytes from there. Fifty numbers guard against noise that
        // happens to pass at a single offset.
        for (uint64_t frame = 0; frame < 50; ++frame) {
            BandWord w;
            EXPECT_FALSE(ReadBand(snow.data() + SnowWindow(f, frame), f.FrameBytes(), f, &w)) << describe(f);
        }
        for (Scene s : {Scene::ColourBars, Scene::Black, Scene::Composite, Scene::SVideo}) {
            auto plain = PrepareScene(s, f, PictureControls{});
            BandWord w;
            EXPECT_FALSE(ReadBand(plain.data(), plain.size(), f, &w)) << describe(f);
        }
    }
}

TEST(Band, OneWrongBlockIsCaughtByTheCheckBits) {
    const PictureFormat f = PictureFormat::Make(PixelLayout::YUY2, 720, 480);
    const uint32_t bits = EncodeBand({0, 12, 77});
    // XOR with a single set bit turns over exactly one block of the 32. The loop goes through the
    // whole word, so a flip is tried in the check bits as well as in the data they protect.
    for (int flipped = 0; flipped < 32; ++flipped) {
        auto picture = PrepareScene(Scene::ColourBars, f, PictureControls{});
        StampBand(picture.data(), f, bits ^ (1u << flipped));
        BandWord w;
        EXPECT_FALSE(ReadBand(picture.data(), picture.size(), f, &w)) << "bit " << flipped;
    }
}

TEST(Band, ItLiesClearOfTheChannelLabelAndTheTitle) {
    for (const FrameSize& s : kCaptureSizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        const BandGeometry g = BandGeometryFor(s.width, s.height);
        // At 240 lines only the wider sizes count as fields. 320 and 352 wide are small pictures
        // in their own right and keep undivided text measures.
        const bool field = s.height == 240 && s.width != 320 && s.width != 352;  // drawn at half height
        // The label's rows end at its top margin plus its size (20 + 48 lines, halved in a field);
        // the title starts its offset above the bottom (56 lines, halved), its box a quarter line higher.
        const int labelBottom = field ? 34 : (s.width <= 352 ? 58 : 68);
        // For 480 lines this gives 480 - 56 - 6 = 418, and for a field 240 - 28 - 3 = 209, exactly
        // half.
        const int titleTop = s.height - (field ? 28 : 56) - (field ? 3 : 6);
        // The grid must hold the bits exactly: a block too few would lose a bit, and a block too
        // many would have nothing to show.
        EXPECT_EQ(g.perRow * g.rows, kBandBits);
        EXPECT_GE(g.top, labelBottom);
        EXPECT_LE(g.top + g.rows * g.blockHeight, titleTop);
        EXPECT_LE(g.left + g.perRow * g.blockWidth, s.width);
        // With no negative term, the sum of the remainders is zero only when each one is, so one
        // check covers position and size together.
        EXPECT_EQ(g.left % 16 + g.top % 16 + g.blockWidth % 16 + g.blockHeight % 16, 0)
            << "blocks of whole macroblocks";
    }
    // A field's band, its lines doubled, is the band of the full picture.
    const BandGeometry field = BandGeometryFor(720, 240), full = BandGeometryFor(720, 480);
    EXPECT_EQ(2 * field.top, full.top);
    EXPECT_EQ(2 * field.blockHeight, full.blockHeight);
}

TEST(Band, AStaleMacroblockIsOutvotedButHalfOfABlockIsNot) {
    const PictureFormat f = PictureFormat::Make(PixelLayout::Luma8, 720, 480);
    const BandWord w{0, 12, 1234};
    auto picture = PrepareScene(Scene::ColourBars, f, PictureControls{});
    StampBand(picture.data(), f, EncodeBand(w));
    const BandGeometry g = BandGeometryFor(720, 480);
    // Inverts the top squares of 16 by 16 pixels in one block of a luma picture, working down from
    // the block's upper edge. The block number becomes a horizontal offset only, so this relies on
    // the band of a 720-wide picture lying in a single row.
    auto flipCells = [&](std::vector<uint8_t>& p, int block, int cells) {
        for (int c = 0; c < cells; ++c)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    uint8_t& v = p[static_cast<size_t>(g.top + c * 16 + y) * f.stride +
                                   static_cast<size_t>(g.left + block * g.blockWidth + x)];
                    // 16 and 235 are black and white in video-range luma, so a flipped square
                    // reads as a full-strength opposite bit and not as a doubtful grey.
                    v = v > 128 ? 16 : 235;
                }
    };
    // The first block, one inside the row and the last, so an error in the offset shows at either
    // end.
    for (int block : {0, 9, 31}) {
        // Both start as copies of the undamaged picture, which keeps one block's damage from
        // adding to the next.
        auto one = picture, half = picture;
        flipCells(one, block, 2);   // two of six macroblocks
        flipCells(half, block, 3);  // three of six: no majority
        BandWord read;
        EXPECT_TRUE(ReadBand(one.data(), one.size(), f, &read)) << block;
        EXPECT_EQ(read, w);
        EXPECT_FALSE(ReadBand(half.data(), half.size(), f, &read)) << block;
    }
}

}  // namespace
