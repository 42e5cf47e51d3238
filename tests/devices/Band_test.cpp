// The pictures' machine-readable band: written into every size and layout, read back, refused in
// snow and when damaged, and clear of the channel label and the title.

#include <gtest/gtest.h>

#include <vector>

#include "Band.h"
#include "Scene.h"
#include "SimulatedVideoSource.h"

namespace {

using namespace devices;

std::vector<PictureFormat> everyFormat() {
    std::vector<PictureFormat> out;
    for (const FrameSize& s : kCaptureSizes)
        for (auto [layout, bottomUp] : {std::pair{PixelLayout::YUY2, false}, {PixelLayout::BGR24, true},
                                        {PixelLayout::BGR24, false}, {PixelLayout::Luma8, false}})
            out.push_back(PictureFormat::Make(layout, s.width, s.height, bottomUp));
    return out;
}

std::string describe(const PictureFormat& f) {
    const char* names[] = {"YUY2", "BGR", "luma"};
    return std::string(names[static_cast<int>(f.layout)]) + " " + std::to_string(f.width) + "x" +
           std::to_string(f.height) + (f.bottomUp ? " bottom-up" : "");
}

TEST(Band, EveryWordComesBackFromEveryFormat) {
    const BandWord words[] = {{0, 12, 0}, {0, 12, 1}, {3, 63, 65535}, {1, 0, 300}, {2, 0, 12345}, {0, 127, 40000}};
    for (const PictureFormat& f : everyFormat()) {
        auto picture = PrepareScene(Scene::ColourBars, f, PictureControls{});
        for (const BandWord& w : words) {
            StampBand(picture.data(), f, EncodeBand(w));
            BandWord read;
            ASSERT_TRUE(ReadBand(picture.data(), picture.size(), f, &read)) << describe(f);
            EXPECT_EQ(read, w) << describe(f);
        }
    }
}

TEST(Band, TheFrameNumberWrapsAt16Bits) {
    BandWord w;
    ASSERT_TRUE(DecodeBand(EncodeBand({0, 4, 70000}), &w));
    EXPECT_EQ(w.frame, 70000u & 0xFFFF);
}

TEST(Band, SnowAndPicturesWithoutABandAreNotRead) {
    for (const PictureFormat& f : everyFormat()) {
        if (f.layout == PixelLayout::Luma8) continue;
        auto snow = PrepareSnow(f);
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
    for (int flipped = 0; flipped < 32; ++flipped) {
        auto picture = PrepareScene(Scene::ColourBars, f, PictureControls{});
        StampBand(picture.data(), f, bits ^ (1u << flipped));
        BandWord w;
        EXPECT_FALSE(ReadBand(picture.data(), picture.size(), f, &w)) << "bit " << flipped;
    }
}

TEST(Band, ItLiesClearOfTheChannelLabelAndTheTitle) {
    for (const FrameSize& s : kCaptureSizes) {
        const BandGeometry g = BandGeometryFor(s.width, s.height);
        const bool field = s.height == 240 && s.width != 320 && s.width != 352;  // drawn at half height
        // The label's rows end at its top margin plus its size (20 + 48 lines, halved in a field);
        // the title starts its offset above the bottom (56 lines, halved), its box a quarter line higher.
        const int labelBottom = field ? 34 : (s.width <= 352 ? 58 : 68);
        const int titleTop = s.height - (field ? 28 : 56) - (field ? 3 : 6);
        EXPECT_GE(g.top, labelBottom) << s.width << "x" << s.height;
        EXPECT_LE(g.top + kBandRows * g.blockHeight, titleTop) << s.width << "x" << s.height;
        EXPECT_LE(g.left + kBandBlocksPerRow * g.blockWidth, s.width) << s.width << "x" << s.height;
        EXPECT_EQ(g.left % 16 + g.top % 16 + g.blockWidth % 16 + g.blockHeight % 16, 0)
            << "blocks on the macroblock grid";
    }
}

}  // namespace
