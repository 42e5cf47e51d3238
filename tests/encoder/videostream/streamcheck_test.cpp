#include "StreamCheck.h"

#include <gtest/gtest.h>

#include <random>

#include "testStream.h"

using namespace teststream;

namespace {

// A small stream of every picture type, written with the encoder's writers.
std::vector<uint8_t> smallStream(int standard) {
    std::mt19937 rng(5);
    TestSequence seq;
    seq.mpegStandard = standard;
    seq.width = 64;
    seq.height = 48;
    std::vector<TestPicture> pictures;
    const int types[4] = {1, 2, 3, 3}, references[4] = {0, 3, 1, 2};
    for (int n = 0; n < 4; ++n) {
        TestPicture p;
        p.type = types[n];
        p.temporalReference = references[n];
        if (p.type != 1) p.fCode[0][0] = p.fCode[0][1] = 2;
        if (p.type == 3) p.fCode[1][0] = p.fCode[1][1] = 2;
        for (int a = 0; a < 12; ++a) {
            TestMacroblock mb;
            mb.quantiserScaleCode = 5;
            mb.type = p.type == 1 ? MB_INTRA : (p.type == 2 ? MB_FORWARD : MB_FORWARD | MB_BACKWARD);
            if (p.type != 1 && a % 4 == 1) mb.type = MB_INTRA;
            if (mb.type & MB_INTRA) mb.levels[0][0] = mb.levels[4][0] = 128;
            mb.levels[1][3] = 2;
            if (!(mb.type & MB_INTRA)) mb.type |= MB_PATTERN;
            p.macroblocks.push_back(mb);
        }
        pictures.push_back(p);
    }
    return writeStream(seq, pictures);
}

TEST(StreamCheck, PassesStreamsOfTheWriters) {
    for (int standard : {1, 2}) {
        const StreamReport report = checkStream(smallStream(standard));
        EXPECT_TRUE(report.ok()) << formatReport(report, true);
        EXPECT_EQ(report.mpegStandard, standard);
        ASSERT_EQ(report.pictures.size(), 4u);
        EXPECT_TRUE(report.sequenceEnd);
        EXPECT_EQ(report.pictures[0].intraMacroblocks, 12);
        EXPECT_EQ(report.pictures[1].codedMacroblocks, 12);
        EXPECT_TRUE(report.pictures[2].directionUsed[1]);
        EXPECT_EQ(report.warnings.size(), 1u) << formatReport(report, false);  // vbv_delay 0xFFFF
    }
}

// Damaged streams give errors, never a crash or a read outside the data.
TEST(StreamCheck, SurvivesDamagedStreams) {
    std::mt19937 rng(11);
    for (int standard : {1, 2}) {
        const std::vector<uint8_t> good = smallStream(standard);
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bad = good;
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int f = 0; f < flips; ++f)
                bad[rng() % bad.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            if (round % 7 == 0) bad.resize(rng() % bad.size());
            const StreamReport report = checkStream(bad);
            (void)report;
        }
    }
    // Headers of absurd sizes.
    std::vector<uint8_t> odd = {0, 0, 1,    0xB3, 0,    0, 0, 0x14, 0xFF, 0xFF, 0xE0, 0, 0, 0, 1,
                                0, 0, 0x0F, 0xFF, 0xF8, 0, 0, 1,    1,    0x0A, 0xFF, 0, 0, 1, 0xB7};
    EXPECT_FALSE(checkStream(odd).ok());
}

}  // namespace
