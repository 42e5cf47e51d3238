/*
 * Checks the macroblock layer against expected bit strings, return values and predictor state.
 * Each test points a BitWriterState at a local buffer, writes through the functions under test,
 * then looks at the bits or at the MacroblockLayerState they leave. The calls for whole
 * macroblocks have a fixed order: beginPictureLayer for the picture, putSliceHeader for the row,
 * then putMacroblock with rising addresses, since each step sets up the predictors and the
 * previous address that the next one codes against. Motion vectors are instead decoded again with
 * the VLC decoder and compared with what went in.
 */
#include "videostream/macroblockWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BitReader.h"
#include "VlcDecoder.h"

using namespace quenmark;

namespace {

// Bits written by f, as a string of '0' and '1'.
template <typename F>
std::string bitsOf(F&& f) {
    std::vector<uint8_t> buffer(4096);
    BitWriterState w;
    w.init(buffer.data(), buffer.size());
    f(w);
    // The count is taken before flush, so bits that only fill up the last byte do not end up in
    // the string.
    const uint64_t n = w.bitsWritten();
    w.flush();
    std::string s;
    // Bits are read from the most significant end of each byte: bit 10 is in byte 1, shifted down
    // by 7 - 2 = 5.
    for (uint64_t i = 0; i < n; ++i)
        s += ((buffer[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return s;
}

// The block is value-initialised, so pairCount starts at 0 and the pairs are stored in the order
// given. The DC differential has its own field and takes no place among the pairs.
QuantizedBlock blockOf(std::initializer_list<QuantizedPair> pairs, int dc = 0) {
    QuantizedBlock b{};
    b.dcDifferential = dc;
    for (const QuantizedPair& p : pairs)
        b.pairs[b.pairCount++] = p;
    return b;
}

// Puts the pairs in block 0 and leaves the other five empty. Pattern bit 0x20 >> b belongs to
// block b, so 0x20 codes block 0 alone and the string holds just its coefficients and
// end_of_block, without a macroblock header.
std::string interBlock(int standard, std::initializer_list<QuantizedPair> pairs) {
    QuantizedBlock blocks[6] = {blockOf(pairs)};
    return bitsOf([&](BitWriterState& w) {
        if (standard == 2)
            codeMpeg2interBlocks(w, blocks, 0x20);
        else
            codeMpeg1interBlocks(w, blocks, 0x20);
    });
}

// A pair without a code of its own is written as the escape "000001", six bits of run and the
// level. The two standards differ in the level: MPEG-2 uses 12 bits of two's complement, MPEG-1
// uses 8 bits from -127 to 127 and 16 bits beyond.
TEST(MacroblockWriter, EscapesOfBothStandards) {
    struct Case {
        const char* name;
        int standard;
        QuantizedPair pair;
        std::string bits;  // the pair as the first coefficient, then end_of_block "10"
    };
    // In the 16-bit MPEG-1 form the first byte is 0x00 for a positive level and 0x80 for a
    // negative one, and the second holds the low byte: -255 gives 256 - 255 = 1, so 0x80 0x01. A
    // first coefficient (0, 1) is "1" plus the sign, which is possible because end_of_block "10"
    // cannot come first in a non-intra block.
    const Case cases[] = {
        {"MPEG-2 (0, 41) is escaped",
         2,
         {0, 41},
         "000001"
         "000000"
         "000000101001"
         "10"},
        {"MPEG-2 (0, 40) has a code",
         2,
         {0, 40},
         "000000000010000"
         "0"
         "10"},
        {"MPEG-2 (0, -2047)",
         2,
         {0, -2047},
         "000001"
         "000000"
         "100000000001"
         "10"},
        {"MPEG-2 levels are limited to -2047",
         2,
         {0, -3000},
         "000001"
         "000000"
         "100000000001"
         "10"},
        {"MPEG-2 run 63",
         2,
         {63, 1},
         "000001"
         "111111"
         "000000000001"
         "10"},
        {"MPEG-2 (2, 6)",
         2,
         {2, 6},
         "000001"
         "000010"
         "000000000110"
         "10"},
        {"first coefficient (0, 1)",
         2,
         {0, 1},
         "1"
         "0"
         "10"},
        {"first coefficient (0, -1)",
         2,
         {0, -1},
         "1"
         "1"
         "10"},
        {"MPEG-1 -128 is 0x80 0x80",
         1,
         {0, -128},
         "000001"
         "000000"
         "10000000"
         "10000000"
         "10"},
        {"MPEG-1 128 is 0x00 0x80",
         1,
         {0, 128},
         "000001"
         "000000"
         "00000000"
         "10000000"
         "10"},
        {"MPEG-1 -255 is 0x80 0x01",
         1,
         {0, -255},
         "000001"
         "000000"
         "10000000"
         "00000001"
         "10"},
        {"MPEG-1 255 is 0x00 0xFF",
         1,
         {5, 255},
         "000001"
         "000101"
         "00000000"
         "11111111"
         "10"},
        {"MPEG-1 -127 in 8 bits",
         1,
         {0, -127},
         "000001"
         "000000"
         "10000001"
         "10"},
        {"MPEG-1 41 in 8 bits",
         1,
         {0, 41},
         "000001"
         "000000"
         "00101001"
         "10"},
        {"MPEG-1 levels are limited to 255",
         1,
         {0, 300},
         "000001"
         "000000"
         "00000000"
         "11111111"
         "10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(interBlock(c.standard, {c.pair}), c.bits) << c.name;
    // The second coefficient uses the general form of (0, 1).
    EXPECT_EQ(interBlock(2, {{0, 1}, {0, 1}}),
              "10"
              "110"
              "10");
}

// A DC differential is a size code followed by that many bits. Negative values are written as
// differential + 2^size - 1: -3 has size 2 and becomes 0, "00", and -255 has size 8 and becomes
// eight zeros. Blocks 0 to 3 use the luminance size table and blocks 4 and 5 the chrominance one,
// so size 0 is "100" in the first and "00" in the second.
TEST(MacroblockWriter, IntraDcDifferentials) {
    struct Case {
        int block, differential;
        std::string bits;  // dct_dc_size, the differential, end_of_block
    };
    const Case cases[] = {
        {0, 0,
         "100"
         "10"},
        {0, -1,
         "00"
         "0"
         "10"},
        {0, 1,
         "00"
         "1"
         "10"},
        {0, 255,
         "1111110"
         "11111111"
         "10"},
        {0, -255,
         "1111110"
         "00000000"
         "10"},
        {4, 0,
         "00"
         "10"},
        {5, -3,
         "10"
         "00"
         "10"},
        {4, 100,
         "1111110"
         "1100100"
         "10"},
        {0, 2047,
         "111111111"
         "11111111111"
         "10"},
    };
    for (const Case& c : cases) {
        QuantizedBlock blocks[6] = {};
        blocks[c.block].dcDifferential = c.differential;
        const std::string all = bitsOf([&](BitWriterState& w) { codeMpeg2intraBlocks(w, blocks, 0); });
        // The other five blocks each write a zero size and end_of_block.
        std::string expected;
        // Builds the whole macroblock with the case's bits at its own position, so a block written
        // out of order fails as well as a wrong code.
        for (int b = 0; b < 6; ++b)
            expected += b == c.block ? c.bits
                                     : (b < 4 ? "100"
                                                "10"
                                              : "00"
                                                "10");
        EXPECT_EQ(all, expected) << "block " << c.block << " differential " << c.differential;
    }
}

// An address increment code reaches 33 at most; larger steps are made of macroblock_escape codes
// worth 33 each. A slice in row 1 starts with previous address -1, so address 0 is an increment of
// 1.
TEST(MacroblockWriter, AddressIncrementEscape) {
    QuantizedBlock blocks[6] = {};
    MacroblockLayerState state;
    beginPictureLayer(state, 2, 3, 45);
    const std::string bits = bitsOf([&](BitWriterState& w) {
        putSliceHeader(w, state, 1, 4);
        MacroblockData mb;
        mb.type = MB_FORWARD;
        mb.blocks = blocks;
        // A failed ASSERT here returns from the lambda only, so the string comparison below still
        // runs on the bits written so far.
        ASSERT_EQ(putMacroblock(w, state, 0, mb), static_cast<int>(MB_FORWARD));
        // The step from address 0 to 34 is 34 = 33 + 1: one escape, then the code for 1. Both
        // vectors equal their zero predictors, which makes each motion code a single "1".
        ASSERT_EQ(putMacroblock(w, state, 34, mb), static_cast<int>(MB_FORWARD));
    });
    // slice header (32 + 5 + 1), then: increment 1, type "0010", two zero motion codes; then one
    // macroblock_escape and the increment 1.
    const std::string slice =
        "00000000000000000000000100000001"
        "00100"
        "0";
    EXPECT_EQ(bits, slice +
                        "1"
                        "0010"
                        "1"
                        "1" +
                        "00000001000"
                        "1"
                        "0010"
                        "1"
                        "1");
}

// putMacroblock may change the requested type to one the picture type can express. It returns the
// type it really wrote, or -1 when there is none, and callers have to go by that value.
TEST(MacroblockWriter, TypesAreMadeCodable) {
    QuantizedBlock blocks[6] = {};
    // Only block 2 has coefficients. Pattern 0x08 selects it, while 0x01 selects the empty block
    // 5.
    blocks[2] = blockOf({{0, 3}});
    struct Case {
        const char* name;
        int pictureType;
        unsigned type;
        unsigned pattern;
        int written;
    };
    // Flags can fall in a chain: with pattern 0x01 the selected block is empty, so MB_PATTERN
    // goes, and MB_QUANT goes with it because a quantiser needs coefficients to act on. An intra
    // macroblock loses MB_PATTERN but keeps MB_QUANT, since its blocks are coded without a
    // pattern.
    const Case cases[] = {
        {"quantiser dropped without coefficients (P)", 2, MB_FORWARD | MB_QUANT, 0, MB_FORWARD},
        {"quantiser dropped without coefficients (B)", 3, MB_BACKWARD | MB_QUANT, 0, MB_BACKWARD},
        {"pattern of empty blocks dropped", 3, MB_FORWARD | MB_PATTERN | MB_QUANT, 0x01, MB_FORWARD},
        {"P macroblock with nothing becomes forward", 2, 0, 0, MB_FORWARD},
        {"P no-motion with coefficients", 2, MB_PATTERN | MB_QUANT, 0x08, MB_PATTERN | MB_QUANT},
        {"backward flag has no meaning in P", 2, MB_BACKWARD | MB_PATTERN, 0x08, MB_PATTERN},
        {"intra keeps its quantiser", 1, MB_INTRA | MB_QUANT | MB_PATTERN, 0x3F, MB_INTRA | MB_QUANT},
        {"B without a direction is refused", 3, MB_PATTERN, 0x08, -1},
        {"non-intra in an I picture is refused", 1, MB_FORWARD, 0, -1},
    };
    for (const Case& c : cases) {
        // State and writer are new for each case, so a refused macroblock cannot influence the
        // next one.
        MacroblockLayerState state;
        beginPictureLayer(state, 2, c.pictureType, 4);
        std::vector<uint8_t> buffer(1024);
        BitWriterState w;
        w.init(buffer.data(), buffer.size());
        putSliceHeader(w, state, 1, 3);
        MacroblockData mb;
        mb.type = c.type;
        mb.codedBlockPattern = c.pattern;
        mb.blocks = blocks;
        mb.quantiserScaleCode = 9;
        EXPECT_EQ(putMacroblock(w, state, 1, mb), c.written) << c.name;
    }
    // An address that does not advance is refused.
    MacroblockLayerState state;
    beginPictureLayer(state, 2, 1, 4);
    std::vector<uint8_t> buffer(1024);
    BitWriterState w;
    w.init(buffer.data(), buffer.size());
    putSliceHeader(w, state, 1, 3);
    MacroblockData mb;
    mb.type = MB_INTRA;
    mb.blocks = blocks;
    EXPECT_EQ(putMacroblock(w, state, 2, mb), static_cast<int>(MB_INTRA));
    // The same address again would be an increment of 0, and the smallest increment with a code is
    // 1.
    EXPECT_EQ(putMacroblock(w, state, 2, mb), -1);
}

// With f = 2^(f_code - 1), vectors run from -16f to 16f - 1 and differences are coded modulo 32f.
// For f_code 3 the range is -64 to 63: predictor 60 and vector -60 differ by -120, which is sent
// as 8, motion code 2 with residual 3. The decoder gets 60 + 8 = 68, passes 63 and subtracts 128
// to reach -60.
TEST(MacroblockWriter, VectorsRoundTripAtEveryFCode) {
    const VideoVlcDecoders& vlc = VideoVlcDecoders::get();
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 rng(99);
    for (int fCode = 1; fCode <= 9; ++fCode) {
        const int f = 1 << (fCode - 1);
        for (int trial = 0; trial < 400; ++trial) {
            const int low = -16 * f, range = 32 * f;
            const int predictor = low + static_cast<int>(rng() % static_cast<uint32_t>(range));
            // The first four trials use the ends of the range, the highest value on even trials
            // and the lowest on odd ones; the rest are random.
            const int vector = trial < 4 ? (trial & 1 ? low : low + range - 1) * (trial < 2 ? 1 : 1)
                                         : low + static_cast<int>(rng() % static_cast<uint32_t>(range));
            std::vector<uint8_t> buffer(16);
            BitWriterState w;
            w.init(buffer.data(), buffer.size());
            // The plain difference goes in, up to 32f - 1 in size, so folding it into the codable
            // range is the job of codeMpegVector.
            codeMpegVector(w, vector - predictor, fCode);
            const size_t length = w.flush();
            BitReader r(buffer.data(), length);
            int code = 0;
            ASSERT_TRUE(vlc.motionCode.decode(r, &code));
            int delta = code;
            // A residual of f_code - 1 bits follows only when f_code is above 1 and the motion
            // code is not zero. Reading it in other cases would run past the code.
            if (fCode > 1 && code != 0) {
                const int residual = static_cast<int>(r.read(fCode - 1));
                const int magnitude = (std::abs(code) - 1) * f + residual + 1;
                delta = code < 0 ? -magnitude : magnitude;
            }
            int decoded = predictor + delta;
            // One correction is enough: the predictor is in range and the difference is at most
            // 16f in size, so the sum is never more than one range away.
            if (decoded < low) decoded += range;
            if (decoded > low + range - 1) decoded -= range;
            EXPECT_EQ(decoded, vector) << "f_code " << fCode << " predictor " << predictor;
        }
    }
}

// A skipped macroblock sends no bits, so it is allowed only where the decoder would rebuild the
// same prediction by itself: a zero forward vector in P pictures, and the previous direction with
// unchanged vectors in B pictures. Coefficients rule it out in both.
TEST(MacroblockWriter, SkipRules) {
    const int zero[2] = {0, 0};
    const int moved[2] = {2, 0};
    struct PCase {
        const char* name;
        int standard;
        unsigned previous;
        unsigned type;
        const int* vector;
        bool frameMotion;
        bool skipped;
        unsigned typeAfter;
    };
    // skipTestP takes the type by pointer because it may also rewrite it. With a zero vector and
    // coefficients it returns false but clears MB_FORWARD, which leaves the cheaper no-motion
    // type.
    const PCase pCases[] = {
        {"zero vector, nothing coded: skipped", 2, MB_FORWARD, MB_FORWARD, zero, true, true, 0},
        {"zero vector with coefficients: no motion", 2, MB_FORWARD, MB_FORWARD | MB_PATTERN, zero, true,
         false, MB_PATTERN},
        {"after an intra macroblock", 2, MB_INTRA, MB_FORWARD, zero, true, false, MB_FORWARD},
        {"a vector", 2, MB_FORWARD, MB_FORWARD, moved, true, false, MB_FORWARD},
        {"field motion (MPEG-2)", 2, MB_FORWARD, MB_FORWARD, zero, false, false, MB_FORWARD},
        {"field motion means nothing in MPEG-1", 1, MB_FORWARD, MB_FORWARD, zero, false, true, 0},
        {"intra is never skipped", 2, MB_FORWARD, MB_INTRA, zero, true, false, MB_INTRA},
    };
    for (const PCase& c : pCases) {
        MacroblockLayerState state;
        beginPictureLayer(state, c.standard, 2, 10);
        state.previousType = c.previous;
        // A predictor that is not zero makes the reset after a skipped P macroblock visible.
        state.pmv[0][0] = 6;
        unsigned type = c.type;
        EXPECT_EQ(skipTestP(state, &type, c.vector, c.frameMotion), c.skipped) << c.name;
        // The pattern bit is masked on both sides, so only the other flags are compared.
        EXPECT_EQ(type & ~static_cast<unsigned>(MB_PATTERN), c.typeAfter & ~static_cast<unsigned>(MB_PATTERN))
            << c.name;
        if (c.skipped) {
            EXPECT_EQ(state.pmv[0][0], 0) << c.name;
        }
    }
    struct BCase {
        const char* name;
        unsigned previous;
        unsigned type;
        // Indexed by direction, 0 forward and 1 backward, then by component, horizontal first.
        int vector[2][2];
        bool skipped;
    };
    // The predictors are (4, -2) forward and (1, 1) backward. Only the directions in use are
    // compared, and MB_PATTERN on the previous macroblock does not count as a different direction.
    const BCase bCases[] = {
        {"same direction and vectors", MB_FORWARD, MB_FORWARD, {{4, -2}, {0, 0}}, true},
        {"backward vector of a forward macroblock is not looked at",
         MB_FORWARD,
         MB_FORWARD,
         {{4, -2}, {9, 9}},
         true},
        {"bidirectional, both equal",
         MB_FORWARD | MB_BACKWARD | MB_PATTERN,
         MB_FORWARD | MB_BACKWARD,
         {{4, -2}, {1, 1}},
         true},
        {"other direction", MB_BACKWARD, MB_FORWARD, {{4, -2}, {0, 0}}, false},
        {"vector differs from its predictor", MB_FORWARD, MB_FORWARD, {{4, 0}, {0, 0}}, false},
        {"coefficients", MB_FORWARD, MB_FORWARD | MB_PATTERN, {{4, -2}, {0, 0}}, false},
        {"after intra", MB_INTRA, MB_FORWARD, {{0, 0}, {0, 0}}, false},
    };
    for (const BCase& c : bCases) {
        MacroblockLayerState state;
        beginPictureLayer(state, 2, 3, 10);
        state.previousType = c.previous;
        state.pmv[0][0] = 4;
        state.pmv[0][1] = -2;
        state.pmv[1][0] = 1;
        state.pmv[1][1] = 1;
        EXPECT_EQ(skipTestB(state, c.type, c.vector, true), c.skipped) << c.name;
    }
}

// One state runs through the whole sequence, so each expectation depends on the macroblocks before
// it and the steps cannot be reordered.
TEST(MacroblockWriter, PredictorsFollowTheStandard) {
    QuantizedBlock blocks[6] = {};
    std::vector<uint8_t> buffer(4096);
    BitWriterState w;
    w.init(buffer.data(), buffer.size());
    MacroblockLayerState state;
    beginPictureLayer(state, 2, 3, 10);
    // f_code 3 allows -64 to 63 in both directions and components, enough for the vectors below.
    for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 2; ++t)
            state.fCode[s][t] = 3;
    putSliceHeader(w, state, 1, 3);
    MacroblockData mb;
    mb.blocks = blocks;
    mb.type = MB_FORWARD | MB_BACKWARD;
    mb.vector[0][0] = 10, mb.vector[0][1] = -4, mb.vector[1][0] = -7, mb.vector[1][1] = 3;
    putMacroblock(w, state, 0, mb);
    EXPECT_EQ(state.pmv[0][0], 10);
    EXPECT_EQ(state.pmv[1][1], 3);
    mb.type = MB_FORWARD;  // a forward macroblock keeps the backward predictor
    mb.vector[0][0] = 1;
    putMacroblock(w, state, 1, mb);
    EXPECT_EQ(state.pmv[0][0], 1);
    EXPECT_EQ(state.pmv[1][0], -7);
    mb.type = MB_INTRA;  // intra resets both
    putMacroblock(w, state, 2, mb);
    // The bitwise OR is zero only when all four predictors are zero.
    EXPECT_EQ(state.pmv[0][0] | state.pmv[0][1] | state.pmv[1][0] | state.pmv[1][1], 0);
    // Loads the backward predictor with (-7, 3) again, so there is something for the slice header
    // to clear.
    mb.type = MB_BACKWARD;
    putMacroblock(w, state, 3, mb);
    putSliceHeader(w, state, 2, 3);  // a slice resets everything
    EXPECT_EQ(state.pmv[1][0], 0);
    // Row 2 of a picture 10 macroblocks wide starts at address 10, and the previous address is set
    // to one less, so the first increment there is 1.
    EXPECT_EQ(state.previousAddress, 9);
    EXPECT_EQ(state.previousType, 0u);
}

}  // namespace

namespace {

// Refusals must come before the first bit is written; otherwise half a header or macroblock would
// stay in the stream.
TEST(MacroblockWriter, RefusesWhatTheSyntaxCannotCarry) {
    QuantizedBlock blocks[6] = {};
    blocks[0] = blockOf({{0, 1}});
    std::vector<uint8_t> buffer(1024);
    BitWriterState w;
    w.init(buffer.data(), buffer.size());
    MacroblockLayerState state;
    beginPictureLayer(state, 2, 2, 10);
    state.fCode[0][0] = 2;  // -32..31
    state.fCode[0][1] = 1;  // -16..15
    // Slice rows run from 1 to 175 here and quantiser codes from 1 to 31; the four calls are just
    // outside those limits.
    EXPECT_FALSE(putSliceHeader(w, state, 176, 3));
    EXPECT_FALSE(putSliceHeader(w, state, 0, 3));
    EXPECT_FALSE(putSliceHeader(w, state, 1, 0));
    EXPECT_FALSE(putSliceHeader(w, state, 1, 32));
    EXPECT_EQ(w.bitsWritten(), 0u);
    ASSERT_TRUE(putSliceHeader(w, state, 1, 3));
    struct Case {
        const char* name;
        unsigned type;
        int h, v, q;
        int written;
    };
    // The quantiser cases also carry MB_PATTERN and real coefficients. Without them MB_QUANT would
    // be dropped and its value would not matter.
    const Case cases[] = {
        {"largest vectors", MB_FORWARD, 31, -16, 1, MB_FORWARD},
        {"horizontal beyond its f_code", MB_FORWARD, 32, 0, 1, -1},
        {"vertical beyond its f_code", MB_FORWARD, 0, 16, 1, -1},
        {"quantiser 0", MB_FORWARD | MB_PATTERN | MB_QUANT, 0, 0, 0, -1},
        {"quantiser 32", MB_FORWARD | MB_PATTERN | MB_QUANT, 0, 0, 32, -1},
    };
    int address = 0;
    for (const Case& c : cases) {
        MacroblockData mb;
        mb.type = c.type;
        mb.vector[0][0] = c.h;
        mb.vector[0][1] = c.v;
        mb.quantiserScaleCode = c.q;
        // The pattern is set in the vector cases too, but without MB_PATTERN in the type no
        // coefficients are coded.
        mb.codedBlockPattern = 0x20;
        mb.blocks = blocks;
        const uint64_t before = w.bitsWritten();
        EXPECT_EQ(putMacroblock(w, state, address, mb), c.written) << c.name;
        if (c.written < 0) {
            EXPECT_EQ(w.bitsWritten(), before) << c.name;
        } else {
            // The address moves on only after a success, so the refused cases all try address 1.
            ++address;
        }
    }
    // MPEG-1 full-pel vectors must be even.
    beginPictureLayer(state, 1, 2, 10);
    state.fCode[0][0] = 1;
    // Vectors are given in half-pels and halved for coding in full-pel mode. An odd value such as
    // 3 has no full-pel form, while 30 becomes 15, the largest value of f_code 1.
    state.fullPel[0] = 1;
    ASSERT_TRUE(putSliceHeader(w, state, 1, 3));
    MacroblockData mb;
    mb.type = MB_FORWARD;
    mb.blocks = blocks;
    mb.vector[0][0] = 3;
    EXPECT_EQ(putMacroblock(w, state, 0, mb), -1);
    mb.vector[0][0] = 30;  // full-pel 15
    // Address 0 is still free because the refused call before did not advance the previous
    // address.
    EXPECT_EQ(putMacroblock(w, state, 0, mb), static_cast<int>(MB_FORWARD));
}

}  // namespace
