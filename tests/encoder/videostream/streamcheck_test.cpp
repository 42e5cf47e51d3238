/*
 * Builds streams with the encoder's writers and runs checkStream over them, so the writers and the
 * checker are tested against each other. smallStream goes through writeStream of testStream.h and
 * feeds two tests, one that wants a report without errors and one that damages the bytes first.
 * cbrStream calls the header and macroblock writers directly, because it has to control both the
 * byte position of a picture and the vbv_delay announced for it. From those two values the buffer
 * test knows which error the checker has to raise.
 */
#include "StreamCheck.h"

#include <gtest/gtest.h>

#include <random>

#include "testStream.h"
#include "videostream/BitWriter.h"
#include "videostream/macroblockWriter.h"
#include "videostream/streamHeaders.h"

using namespace quenmark;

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
    // Coding order I, P, B, B with display positions 0, 3, 1, 2: the P picture is written ahead of
    // the two B pictures shown before it, since they predict backward from it.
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
            // Column 1 of a four-macroblock row is intra even in P and B pictures, so the DC
            // predictors have to be reset between macroblocks of one slice.
            if (p.type != 1 && a % 4 == 1) mb.type = MB_INTRA;
            if (mb.type & MB_INTRA) mb.levels[0][0] = mb.levels[4][0] = 128;
            // One coefficient in block 1 gives predicted macroblocks a non-empty pattern, which is
            // why the P picture is expected to report all 12 as coded.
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
            // One round in seven also cuts the stream to a random length, from 0 to one byte short
            // of the whole.
            if (round % 7 == 0) bad.resize(rng() % bad.size());
            // Two flips can hit the same bit and cancel out, so a round may leave a valid stream
            // and nothing is asserted about the report. The test passes when the calls return.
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

namespace {

// A constant-bit-rate stream whose every picture (headers and zero stuffing included) takes
// exactly the bits of one picture period, so that the buffer model is known in closed form:
// the first picture waits `delay` ticks, every later one the same plus the time its headers took.
std::vector<uint8_t> cbrStream(int pictures, int delay, int shift, int shiftedPicture, uint32_t vbvSize) {
    const uint32_t rate = 6000000;
    const size_t bytesPerPicture = 25025;  // 6 Mbit/s at 30000/1001 Hz
    std::vector<uint8_t> buffer(static_cast<size_t>(pictures) * bytesPerPicture + 64);
    BitWriterState w;
    w.init(buffer.data(), buffer.size());
    SequenceState seq;
    seq.horizontal_size = 64;
    seq.vertical_size = 48;
    seq.frame_rate_code = 4;
    seq.bitRate = rate;
    seq.vbvBufferSize = vbvSize;
    SequenceExtension ext;
    seq.extension = &ext;
    putSeqHeader(w, seq, nullptr);
    GopState gop;
    gop.closed_gop = 1;
    putGopHeader(w, gop, nullptr);
    const uint64_t headerBytes = w.bitsWritten() / 8;
    QuantizedBlock blocks[6] = {};
    for (int n = 0; n < pictures; ++n) {
        PictureCodingExtension pce;
        PictureHeaderState ph;
        ph.temporal_reference = n;
        ph.picture_coding_type = 1;
        // Later pictures start at exact multiples of 25025 bytes, but the first starts after the
        // headers, so the later ones arrive earlier relative to their decoding and wait longer. If
        // the headers took 30 bytes, that would be 240 bits or 3.6 ticks of the 90 kHz clock, cut
        // to 3 in vbv_delay.
        const double headerTicks = n ? 90000.0 * 8.0 * static_cast<double>(headerBytes) / rate : 0.0;
        ph.vbv_delay = delay + static_cast<int>(headerTicks) + (n == shiftedPicture ? shift : 0);
        ph.extension = &pce;
        putPictureHeader(w, ph, 2);
        MacroblockLayerState state;
        beginPictureLayer(state, 2, 1, 4);
        for (int a = 0; a < 12; ++a) {
            if (a % 4 == 0) putSliceHeader(w, state, a / 4 + 1, 4);
            MacroblockData mb;
            mb.type = MB_INTRA;
            mb.blocks = blocks;
            putMacroblock(w, state, a, mb);
        }
        w.align();
        // The end code counts towards the last picture's bytes, so it goes in before the padding.
        if (n == pictures - 1) w.putBits(0x1B7, 32);
        // Fills the picture up to 25025 bytes, or 200200 bits, which take 3003 ticks to arrive at
        // this rate.
        while (w.bitsWritten() < (static_cast<uint64_t>(n) + 1) * bytesPerPicture * 8)
            w.putBits(0, 8);
    }
    buffer.resize(w.flush());
    return buffer;
}

TEST(StreamCheck, BufferModelInClosedForm) {
    struct Case {
        const char* name;
        int delay, shift;
        uint32_t vbvSize;
        const char* error;  // null: passes
    };
    // A tick brings 6000000 / 90000, about 66.7 bits. 9000 ticks hold 600000 bits, which fit
    // 1835008 but not 327680; 30000 ticks need 2000000 and overflow the larger buffer too; 100
    // ticks bring 6667 bits where a picture takes 200200.
    const Case cases[] = {
        {"consistent", 9000, 0, 1835008, nullptr},
        {"two ticks off is within the tolerance", 9000, 2, 1835008, nullptr},
        {"three ticks off", 9000, 3, 1835008, "vbv_delay"},
        {"three ticks early", 9000, -3, 1835008, "vbv_delay"},
        {"a delay the buffer cannot hold", 30000, 0, 1835008, "VBV overflow"},
        {"a smaller buffer", 9000, 0, 327680, "VBV overflow"},
        {"a delay too short for the bits of a picture", 100, 0, 1835008, "VBV underflow"},
    };
    for (const Case& c : cases) {
        const StreamReport report = checkStream(cbrStream(40, c.delay, c.shift, 17, c.vbvSize));
        if (!c.error) {
            EXPECT_TRUE(report.ok()) << c.name << "\n" << formatReport(report, false);
            EXPECT_LE(report.maxVbvDelayDeviation, 2.0) << c.name;
            // 9000 ticks at 6 Mbit/s, plus the first picture's headers and start code.
            EXPECT_NEAR(report.pictures[5].occupancyBeforeDecode, 600000.0 + 8 * (30 + 4), 70.0) << c.name;
            continue;
        }
        // Other errors may accompany the expected one; a single message containing the text is
        // enough.
        bool found = false;
        for (const std::string& e : report.errors)
            found = found || e.find(c.error) != std::string::npos;
        EXPECT_TRUE(found) << c.name << "\n" << formatReport(report, false);
    }
}

}  // namespace
