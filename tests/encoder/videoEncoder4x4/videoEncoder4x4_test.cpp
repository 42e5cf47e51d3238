// The reduced 4x4 coder driven directly, its stream read back by the stream checker: the
// doubled size and macroblock grid, exact flat blocks, levels only in the 4x4 corner, zero
// vectors coded as zero, and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CRealtimeMpeg/EncoderConfiguration.h"
#include "StreamCheck.h"
#include "dataFormat/MotionVectorField.h"
#include "dataFormat/PictureFlags.h"
#include "dataFormat/YuvPicture.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "systemCalls/logfile.h"
#include "videoEncoder4x4/videoEncoder4x4.h"

using namespace quenmark;

namespace {

using testsupport::readFile;

// Zigzag positions of the 8x8 block that lie in its 4x4 low-frequency corner.
constexpr int kCorner[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24};

// Position 10 is the first one left out, being row 4, column 0 of the block; 24 is the last one
// in, at row 3, column 3.
bool inCorner(int position) {
    for (int p : kCorner)
        if (p == position) return true;
    return false;
}

// Serves both pictures and vector fields. It releases the block with free and runs no destructor,
// so it fits only objects that come from a malloc-style allocation and own nothing else.
struct PictureDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Picture = std::unique_ptr<YuvPicture, PictureDeleter>;
using Field = std::unique_ptr<MotionVectorField, PictureDeleter>;

// Chroma is half the luma size in each direction, so w and h should be even.
Picture makePicture(uint32_t w, uint32_t h) {
    return Picture(yuvCreate(w, h, w / 2, h / 2, 8, 0));
}

// Every 8x8 luma area (and so every 4x4 chroma area) one value; extremes included.
void fillFlatAreas(YuvPicture& p, uint32_t seed) {
    // The same seed yields the same picture, which the exact reconstruction test needs for its two
    // identical pictures.
    std::mt19937 random(seed);
    const uint32_t w = p.lumaWidth, h = p.lumaHeight;
    // Width and height must be multiples of 8, or the inner loops would run past a row or the
    // plane.
    for (uint32_t y = 0; y < h; y += 8)
        for (uint32_t x = 0; x < w; x += 8) {
            // One area in eight is 0 and one in eight is 255 by choice; the others draw a second
            // number for their value.
            const uint32_t pick = random() % 8;
            const auto l = static_cast<uint8_t>(pick == 0 ? 0 : pick == 1 ? 255 : random() % 256);
            const auto u = static_cast<uint8_t>(random() % 256), v = static_cast<uint8_t>(random() % 256);
            for (uint32_t j = 0; j < 8; ++j)
                for (uint32_t i = 0; i < 8; ++i)
                    p.luma()[(y + j) * w + x + i] = l;
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 4; ++i) {
                    // Halving the luma coordinates gives the chroma position: in a picture 200
                    // wide, the area at x 8, y 8 starts at chroma row 4, column 4, which is offset
                    // 4 * 100 + 4 = 404.
                    p.u()[(y / 2 + j) * (w / 2) + x / 2 + i] = u;
                    p.v()[(y / 2 + j) * (w / 2) + x / 2 + i] = v;
                }
        }
}

// Each sample keeps the low 8 bits of its own draw, so neighbouring samples are unrelated and
// pictures from different seeds give prediction nothing to use.
void fillNoise(YuvPicture& p, uint32_t seed) {
    std::mt19937 random(seed);
    for (uint32_t i = 0; i < p.lumaSize; ++i)
        p.luma()[i] = static_cast<uint8_t>(random());
    for (uint32_t i = 0; i < p.chromaSize; ++i) {
        p.u()[i] = static_cast<uint8_t>(random());
        p.v()[i] = static_cast<uint8_t>(random());
    }
}

// Gradients with a little noise: busy enough for AC levels, smooth enough for a low rate.
void fillTexture(YuvPicture& p, uint32_t seed) {
    // The seed also shifts the luma ramp by 7 levels per step, so pictures with consecutive seeds
    // differ in brightness as well as noise. Luma wraps at 256, which adds some sharp edges.
    std::mt19937 random(seed);
    const uint32_t w = p.lumaWidth, h = p.lumaHeight;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p.luma()[y * w + x] = static_cast<uint8_t>((x * 3 + y * 5 + seed * 7 + random() % 24) & 0xFF);
    for (uint32_t i = 0; i < p.chromaSize; ++i) {
        // The chroma ranges stay within a byte without wrapping: u runs from 96 to 96 + 60 + 7 =
        // 163, and v from 160 - 52 = 108 to 167.
        p.u()[i] = static_cast<uint8_t>(96 + (i % 61) + random() % 8);
        p.v()[i] = static_cast<uint8_t>(160 - (i % 53) + random() % 8);
    }
}

// Joins the planes as luma, u, v without gaps, the layout in which the reconstruction dump is
// compared.
std::string planes(const YuvPicture& p) {
    std::string s(reinterpret_cast<const char*>(p.luma()), p.lumaSize);
    s.append(reinterpret_cast<const char*>(p.u()), p.chromaSize);
    s.append(reinterpret_cast<const char*>(p.v()), p.chromaSize);
    return s;
}

// Holds the files and buffers of one test around a coder whose state is global. Each test calls
// init itself, since size, rate and standard vary, and then code, which fills stream for the
// checker.
class Coder4x4 : public ::testing::Test {
  protected:
    void SetUp() override {
        logPath = temp.file("log.txt");
        dumpPath = temp.file("rec.yuv");
        setLogfileName(logPath.c_str());
    }
    // A test may already have closed the coder, or init may have refused, so the exit call here
    // has to be harmless when repeated. The log is closed before the fixture's temporary directory
    // goes away.
    void TearDown() override {
        exit_MPEG_encoder4x4();
        closeLogfile();
    }

    // The buffer size, marks and start value are derived from the bit rate, so a test can change
    // the rate without keeping them consistent by hand.
    VideoEncoderSettings config(uint32_t bitRate) const {
        VideoEncoderSettings c;
        c.mpegStandard = 2;
        c.bitRate = bitRate;
        c.frameRateCode = 4;
        const VbvBand band = vbvBandFor(bitRate);
        c.vbvBufferSize = band.bufferSize;
        c.vbvLowWaterMark = band.lowWaterMark;
        c.vbvHighWaterMark = band.highWaterMark;
        c.vbvStartValue = band.startValue;
        c.lookAheadPictures = 1;
        return c;
    }

    // Codes an I picture and then P pictures predicted from the one before (zero vectors); appends
    // the sequence end. Returns the coder's first nonzero result, or 0.
    int code(const std::vector<YuvPicture*>& pictures) {
        // Allocates 4 MiB, which must hold all pictures of one call. The buffer is a member, so
        // the shared writer's pointer stays valid after this method returns.
        buffer.assign(4 << 20, 0);
        BitWriterState& w = videoBitWriter();
        w.init(buffer.data(), buffer.size());
        // One macroblock covers 8x8 input samples because the stream has twice the input size:
        // 360x240 gives 45x30.
        const uint32_t mbw = pictures[0]->lumaWidth / 8, mbh = pictures[0]->lumaHeight / 8;
        // One field serves every P picture, since all the vectors are zero.
        Field zero(vectorCreate(mbw, mbh, 1));
        for (uint32_t i = 0; i < zero->macroblocks; ++i)
            zero->entries()[i] = MotionVector{0, 0, 0};
        for (size_t k = 0; k < pictures.size(); ++k) {
            YuvPicture& p = *pictures[k];
            p.temporalReference = static_cast<uint32_t>(k);
            p.flags = k == 0 ? PICTURE_I | PICTURE_SEQUENCE_HEADER | PICTURE_GOP_HEADER | PICTURE_CLOSED_GOP
                             : PICTURE_P;
            p.forwardDistance = k == 0 ? 0 : 1;
            const int r = encode_MPEG_frame4x4(&p, k == 0 ? nullptr : zero.get(), nullptr, nullptr, 0);
            if (r != 0) return r;
        }
        const size_t n = w.flush();
        EXPECT_FALSE(w.overflowed());
        stream.assign(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
        // The sequence end code goes onto the copied stream, not through the writer, so it needs
        // no room in the buffer.
        for (uint8_t b : {0x00, 0x00, 0x01, 0xB7})
            stream.push_back(b);
        return 0;
    }

    testsupport::TempDir temp;
    std::string logPath, dumpPath;
    std::vector<uint8_t> buffer, stream;
};

// The sizes include a picture of a single macroblock, 8x8, and one that doubles to 1920x1088,
// which needs High Level (0x44) where the others fit Main Level (0x48).
TEST_F(Coder4x4, StreamIsTwiceTheInputWithOneMacroblockPerArea) {
    struct Case {
        uint32_t w, h, rate;
        int profileAndLevel;
    } cases[] = {{360, 240, 4000000, 0x48},
                 {320, 240, 4000000, 0x48},
                 {200, 120, 4000000, 0x48},
                 {8, 8, 4000000, 0x48},
                 {960, 544, 15000000, 0x44}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // The loop initialises again without an exit in between, so init has to replace the state
        // of the previous size.
        ASSERT_EQ(init_MPEG_encoder4x4(c.w, c.h, config(c.rate), dumpPath.c_str()), 0) << readFile(logPath);
        Picture a = makePicture(c.w, c.h), b = makePicture(c.w, c.h);
        fillNoise(*a, 1);
        fillNoise(*b, 2);
        ASSERT_EQ(code({a.get(), b.get()}), 0) << readFile(logPath);
        const StreamReport report = checkStream(stream);
        EXPECT_TRUE(report.ok()) << formatReport(report, true);
        EXPECT_EQ(report.width, 2 * c.w);
        EXPECT_EQ(report.height, 2 * c.h);
        EXPECT_EQ(report.profileAndLevel, c.profileAndLevel);
        ASSERT_EQ(report.pictures.size(), 2u);
        const int macroblocks = static_cast<int>((c.w / 8) * (c.h / 8));
        EXPECT_EQ(report.pictures[0].codedMacroblocks, macroblocks);
        EXPECT_EQ(report.pictures[0].intraMacroblocks, macroblocks);
        EXPECT_EQ(report.pictures[0].slices, static_cast<int>(c.h / 8));
        // A P picture may skip macroblocks, so only the sum of coded and skipped ones must cover
        // the grid.
        EXPECT_EQ(report.pictures[1].codedMacroblocks + report.pictures[1].skippedMacroblocks, macroblocks);
        // Zero vectors only: the P picture's forward f_code is the smallest.
        EXPECT_EQ(report.pictures[1].fCode[0][0], 1);
        EXPECT_EQ(report.pictures[1].fCode[0][1], 1);
    }
}

// Low rates quantise coarsely and high rates keep more levels, so both ends are tried; a level
// outside the corner would mean that frequencies the 4x4 transform does not have reached the
// stream.
TEST_F(Coder4x4, NoLevelLeavesTheCornerAtAnyRate) {
    const uint32_t w = 360, h = 240;
    struct Case {
        uint32_t rate;
        bool noise;
    } cases[] = {{1500000, false}, {4000000, true}, {15000000, true}};
    for (const auto& [rate, noise] : cases) {
        SCOPED_TRACE(testing::Message() << rate << (noise ? " noise" : " texture"));
        ASSERT_EQ(init_MPEG_encoder4x4(w, h, config(rate), dumpPath.c_str()), 0);
        // owned keeps the pictures alive while pictures passes plain pointers to code.
        std::vector<Picture> owned;
        std::vector<YuvPicture*> pictures;
        for (uint32_t k = 0; k < 4; ++k) {
            // Each picture gets its own seed, so the P pictures have a residual to code and their
            // blocks are tested along with the intra ones.
            owned.push_back(makePicture(w, h));
            if (noise)
                fillNoise(*owned.back(), 10 + k);
            else
                fillTexture(*owned.back(), 10 + k);
            pictures.push_back(owned.back().get());
        }
        ASSERT_EQ(code(pictures), 0) << readFile(logPath);
        const StreamReport report = checkStream(stream);
        EXPECT_TRUE(report.ok()) << formatReport(report, false);
        uint64_t inside = 0;
        for (int position = 0; position < 64; ++position) {
            if (inCorner(position))
                inside += report.levelsAtScanPosition[position];
            else
                EXPECT_EQ(report.levelsAtScanPosition[position], 0u) << "scan position " << position;
        }
        // Without this check the test would also pass on a stream that carried no levels at all.
        EXPECT_GT(inside, 1000u);
    }
}

// An 8x8 luma area of one value fills four 4x4 blocks, and its 4x4 chroma areas one block each, so
// no block contains an edge.
TEST_F(Coder4x4, FlatBlocksReconstructExactlyAndRepeatWithoutLevels) {
    const uint32_t w = 200, h = 120;
    ASSERT_EQ(init_MPEG_encoder4x4(w, h, config(8000000), dumpPath.c_str()), 0);
    Picture a = makePicture(w, h), b = makePicture(w, h);
    fillFlatAreas(*a, 7);
    fillFlatAreas(*b, 7);
    ASSERT_EQ(code({a.get(), b.get()}), 0) << readFile(logPath);
    const StreamReport report = checkStream(stream);
    ASSERT_TRUE(report.ok()) << formatReport(report, false);
    // A flat block is its DC alone; the unchanged P picture codes nothing.
    for (int position = 0; position < 64; ++position)
        EXPECT_EQ(report.levelsAtScanPosition[position], 0u) << "scan position " << position;
    exit_MPEG_encoder4x4();  // closes the dump
    const std::string dump = readFile(dumpPath);
    const std::string source = planes(*a);
    // The dump has the input size, not the doubled one: 200x120 takes 24000 luma and 2 * 6000
    // chroma bytes, 36000 per picture and 72000 for both.
    ASSERT_EQ(dump.size(), 2 * source.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the binary planes.
    EXPECT_TRUE(dump.substr(0, source.size()) == source);
    EXPECT_TRUE(dump.substr(source.size()) == source);
}

// Init refuses sizes, but an MPEG-1 setting passes it and is refused only when the first picture
// is coded, so each case names a result for both stages. The width 364 fails because it is 45 * 8
// + 4, not a whole number of macroblocks.
TEST_F(Coder4x4, RefusalsAreLoggedWithTheirResult) {
    struct Case {
        uint32_t standard, w, h;
        int atInit, atPicture;
        const char* line;
    } cases[] = {
        {1, 360, 240, 0, -10, "ERROR in put_I_picture4x4: This function supports only MPEG-2 encoding."},
        {2, 364, 240, -11, 0, "ERROR in init_MPEG_encoder4x4: picture size 364x240"},
        {2, 360, 0, -11, 0, "ERROR in init_MPEG_encoder4x4: picture size 360x0"},
        {2, 2048, 240, -11, 0, "ERROR in init_MPEG_encoder4x4: picture size 2048x240"},
        // The level is chosen for the stream's size: 2000x1200 is beyond every Main Profile level.
        {2, 1000, 600, -4, 0,
         "ERROR in init_MPEG_encoder: Data are so large that even MP @ HL cannot accept."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Closing and deleting the log first ensures that the line found at the end was written by
        // this case and not an earlier one.
        closeLogfile();
        std::remove(logPath.c_str());
        setLogfileName(logPath.c_str());
        VideoEncoderSettings cfg = config(4000000);
        cfg.mpegStandard = c.standard;
        EXPECT_EQ(init_MPEG_encoder4x4(c.w, c.h, cfg), c.atInit);
        // After a refused init no picture is coded, so atPicture has no effect in those cases.
        if (c.atInit == 0) {
            Picture a = makePicture(c.w, c.h);
            fillNoise(*a, 3);
            EXPECT_EQ(code({a.get()}), c.atPicture);
        }
        // Closing the log gets its text into the file before it is read back.
        closeLogfile();
        EXPECT_NE(readFile(logPath).find(c.line), std::string::npos) << readFile(logPath);
    }
}

}  // namespace
