// The picture coder through its entry points: dummy pictures name the prediction direction their
// macroblocks use, and fixed-quantiser pictures fit their output block and announce a variable rate.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dataFormat/PictureFlags.h"
#include "dataFormat/YuvPicture.h"
#include "videoEncoder/videoEncoder.h"

using namespace quenmark;

namespace {

VideoEncoderSettings config(uint32_t mpeg) {
    VideoEncoderSettings c;
    c.mpegStandard = mpeg;
    c.bitRate = 4000000;
    c.vbvBufferSize = 1835008;
    c.vbvLowWaterMark = 1835007;
    c.vbvHighWaterMark = 98304;
    c.vbvStartValue = 999423;
    c.lookAheadPictures = 3;
    return c;
}

// Reads bits from a coded picture, most significant first.
struct Bits {
    // The reader refers to the vector without copying it, so the bytes must outlive it.
    const std::vector<uint8_t>& data;
    size_t at = 0;  // bit position
    // Takes one bit per step and advances at, so successive calls read successive fields; at 13,
    // for example, the bit comes from byte 1 shifted down by 2. There is no bounds check: the n
    // bits must lie inside data, and n may be at most 32 to fit the result.
    uint32_t get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++at)
            v = (v << 1) | ((data[at / 8] >> (7 - at % 8)) & 1u);
        return v;
    }
};

// Returns the index of the first zero of the 00 00 01 prefix, so a payload starts 4 bytes further
// on. The bound is written as i + 3 < size because size - 3 would wrap for a vector shorter than 3
// bytes.
size_t findStartCode(const std::vector<uint8_t>& d, uint8_t code, size_t from = 0) {
    for (size_t i = from; i + 3 < d.size(); ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == code) return i;
    return std::string::npos;
}

struct Coded {
    int result;
    std::vector<uint8_t> bytes;
    bool overflowed;
};

// The shared bit writer is pointed at a local block, which must happen before the picture is
// coded. After the return the writer still refers to that released block, so it needs another init
// before its next use; the caller keeps only the copied bytes.
Coded code(YuvPicture* picture, uint32_t fixedQuantiser, size_t capacity) {
    std::vector<uint8_t> block(capacity);
    BitWriterState& w = videoBitWriter();
    w.init(block.data(), block.size());
    Coded c;
    c.result = encode_MPEG_frame(picture, nullptr, nullptr, nullptr, nullptr, nullptr, 0, fixedQuantiser);
    c.overflowed = w.overflowed();
    // flush returns the byte count of the coded picture, which cuts the unused capacity off the
    // block.
    block.resize(w.flush());
    c.bytes = block;
    return c;
}

// The picture must contain a picture header, since the search result is used unchecked.
uint32_t vbvDelayOf(const std::vector<uint8_t>& d) {
    const size_t p = findStartCode(d, 0x00);
    Bits b{d, (p + 4) * 8 + 13};  // temporal_reference (10), picture_coding_type (3)
    return b.get(16);
}

TEST(DummyPicture, ExtensionNamesTheDirectionItsMacroblocksUse) {
    struct Case {
        uint32_t flags;
        int used;                       // f_code row of the direction the macroblocks predict from
        uint32_t typeBits, typeLength;  // B macroblock_type, not coded: forward 0010, backward 010
    } cases[] = {
        {PICTURE_DUMMY_PREV, 0, 0x2, 4},
        {PICTURE_DUMMY_NEXT, 1, 0x2, 3},
    };
    // Zero leaves the quantiser to the coder and 5 fixes it; only the fixed run may announce
    // 0xFFFF as its delay.
    for (uint32_t fixed : {0u, 5u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "flags " << c.flags << " fixed " << fixed);
            ASSERT_EQ(init_MPEG_encoder(64, 48, config(2)), ENCODER_OK);
            YuvPicture* picture = yuvCreate(64, 48, 32, 24, 8, 0);
            picture->flags = c.flags;
            picture->temporalReference = 2;
            const Coded out = code(picture, fixed, 4096);
            ASSERT_EQ(out.result, ENCODER_OK);
            const std::vector<uint8_t>& d = out.bytes;
            EXPECT_EQ(vbvDelayOf(d) == 0xFFFFu, fixed != 0);
            // The flags ask for no sequence header, so the first extension found should belong to
            // the picture; the identifier read below confirms it.
            const size_t ext = findStartCode(d, 0xB5);
            ASSERT_NE(ext, std::string::npos);
            Bits b{d, (ext + 4) * 8};
            ASSERT_EQ(b.get(4), 8u);  // picture coding extension
            // Rows are the prediction directions, forward then backward, and columns the
            // horizontal and vertical components, in the order the bits arrive.
            uint32_t f[2][2];
            for (auto& row : f)
                for (auto& v : row)
                    v = b.get(4);
            // The used direction has the smallest vector range, 1, while 15 is the MPEG-2 value
            // for a direction that is not used.
            EXPECT_EQ(f[c.used][0], 1u);
            EXPECT_EQ(f[c.used][1], 1u);
            EXPECT_EQ(f[1 - c.used][0], 15u);
            EXPECT_EQ(f[1 - c.used][1], 15u);
            // Every slice's first macroblock predicts from that direction with no coded blocks.
            int slices = 0;
            // Slice start codes run from 0x01 to 0xAF, and a height of 48 gives 48 / 16 = 3
            // macroblock rows, hence the three slices expected below.
            for (size_t i = 0; i + 4 < d.size(); ++i) {
                if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1 || d[i + 3] < 0x01 || d[i + 3] > 0xAF)
                    continue;
                Bits m{d, (i + 4) * 8};
                // The scale is 1 even in the runs with a fixed quantiser of 5: with no coded
                // blocks, nothing is scaled by it.
                EXPECT_EQ(m.get(5), 1u);  // quantiser_scale_code
                EXPECT_EQ(m.get(1), 0u);  // extra_bit_slice
                EXPECT_EQ(m.get(1), 1u);  // macroblock_address_increment 1
                EXPECT_EQ(m.get(static_cast<int>(c.typeLength)), c.typeBits);
                ++slices;
            }
            EXPECT_EQ(slices, 3);
            std::free(picture);
            exit_MPEG_encoder();
        }
    }
}

// Extreme content at quantiser 1, the costliest a picture can be, fits the worst-case block and
// announces a variable rate.
TEST(FixedQuantiser, ExtremePicturesFitTheirBlockAndAnnounceAVariableRate) {
    const uint32_t w = 64, h = 48;
    for (uint32_t mpeg : {1u, 2u}) {
        for (int pattern = 0; pattern < 2; ++pattern) {
            SCOPED_TRACE(testing::Message() << "MPEG-" << mpeg << " pattern " << pattern);
            ASSERT_EQ(init_MPEG_encoder(w, h, config(mpeg)), ENCODER_OK);
            YuvPicture* picture = yuvCreate(w, h, w / 2, h / 2, 8, 0);
            // The seed restarts for each picture, so both standards code identical content.
            uint32_t seed = 12345;
            // The seed is captured by reference, so u and v continue the sequence that luma began
            // instead of repeating it.
            auto fill = [&](uint8_t* plane, uint32_t pw, uint32_t ph) {
                for (uint32_t y = 0; y < ph; ++y)
                    for (uint32_t x = 0; x < pw; ++x) {
                        seed = seed * 1103515245u + 12345u;
                        // Pattern 0 takes the top byte of the generator, because its low bits
                        // repeat with short periods. Pattern 1 alternates 0 and 255 between
                        // neighbours in both directions, the highest frequency at full amplitude.
                        plane[y * pw + x] = pattern == 0 ? static_cast<uint8_t>(seed >> 24)
                                                         : static_cast<uint8_t>(((x ^ y) & 1) ? 255 : 0);
                    }
            };
            fill(picture->luma(), w, h);
            fill(picture->u(), w / 2, h / 2);
            fill(picture->v(), w / 2, h / 2);
            // The sequence and GOP headers are requested as well, so their bytes count towards the
            // bound.
            picture->flags = PICTURE_I | PICTURE_GOP_HEADER | PICTURE_SEQUENCE_HEADER;
            const size_t bound = worstCasePictureBytes(w, h);
            const Coded out = code(picture, 1, bound);
            EXPECT_EQ(out.result, ENCODER_OK);
            // The writer stops at the end of its block, so the size check alone could not show
            // that the bound was too small; the overflow flag does.
            EXPECT_FALSE(out.overflowed);
            EXPECT_LE(out.bytes.size(), bound);
            const uint32_t delay = vbvDelayOf(out.bytes);
            EXPECT_EQ(delay, 0xFFFFu);
            std::free(picture);
            exit_MPEG_encoder();
        }
    }
}

}  // namespace
