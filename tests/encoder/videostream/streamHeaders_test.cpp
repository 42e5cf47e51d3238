/*
 * Checks the sequence, GOP and picture headers and the choices that feed them: level, constrained
 * parameters, time code, f_code and quantiser matrices. The header tests write into a buffer,
 * flush, and read the fields back in stream order with BitReader, so one field of the wrong width
 * shifts all that follow it. The choice tests are tables whose neighbouring rows lie on the two
 * sides of a limit.
 */
#include "videostream/streamHeaders.h"

#include <gtest/gtest.h>

#include <vector>

#include "BitReader.h"
#include "videostream/vlcTables.h"

using namespace quenmark;

namespace {

// Sets the five values the level and constraint checks vary; the other fields keep the defaults of
// SequenceState.
SequenceState sequence(unsigned w, unsigned h, int code, uint32_t rate, uint32_t vbv) {
    SequenceState s;
    s.horizontal_size = w;
    s.vertical_size = h;
    s.frame_rate_code = code;
    s.bitRate = rate;
    s.vbvBufferSize = vbv;
    return s;
}

TEST(StreamHeaders, ProfileAndLevel) {
    // 720 x 480 at 29.97 Hz is Main Level with every bit rate and buffer size the encoder uses.
    for (uint32_t rate : {600000u, 1856000u, 1856001u, 2999999u, 3000000u, 4000000u, 4000001u, 15000000u})
        for (uint32_t vbv : {327680u, 1343488u, 1835008u})
            EXPECT_EQ(getProfileAndLevel(sequence(720, 480, 4, rate, vbv)), 0x48) << rate << " " << vbv;
    struct Case {
        unsigned w, h;
        int code;
        uint32_t rate, vbv;
        int expected;
    };
    // The result is the lowest level whose limits all hold, or -4 when none fits. The sample rate
    // counts as well as the size: 720 x 576 x 25 = 10368000 is still Main, while the same size at
    // 29.97 Hz gives about 12429158 and moves up to High 1440.
    const Case cases[] = {
        {352, 240, 4, 4000000, 327680, 0x4A},
        {352, 240, 4, 4000001, 327680, 0x48},
        {352, 288, 5, 4000000, 475136, 0x4A},
        {352, 288, 6, 4000000, 475136, 0x46},  // 50 Hz: High 1440
        {720, 576, 3, 15000000, 1835008, 0x48},
        {720, 576, 4, 15000000, 1835008, 0x46},  // samples/s above Main
        {720, 576, 3, 15000001, 1835008, 0x46},
        {1440, 1152, 3, 60000000, 7340032, 0x46},
        {1440, 1152, 4, 60000000, 7340032, 0x44},
        {1920, 1080, 3, 80000000, 9781248, 0x44},
        {1920, 1080, 3, 80000001, 9781248, -4},
        {1920, 1080, 8, 8000000, 1835008, -4},
        {1921, 1080, 3, 8000000, 1835008, -4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getProfileAndLevel(sequence(c.w, c.h, c.code, c.rate, c.vbv)), c.expected)
            << c.w << "x" << c.h << " code " << c.code << " rate " << c.rate;
}

// All limits must hold for a 1. The macroblock rate may reach 9900 per second: 396 x 25 is exactly
// that and 330 x 29.97 = 9890.1 fits, while 330 x 50 does not. The last case fails on its width of
// 769 alone, with only 49 macroblocks.
TEST(StreamHeaders, Mpeg1ConstrainedParameters) {
    struct Case {
        unsigned w, h;
        int code;
        uint32_t rate, vbv;
        int macroblocks;
        int expected;
    };
    const Case cases[] = {
        {352, 240, 4, 1150000, 327680, 330, 1},  {352, 288, 3, 1856000, 327680, 396, 1},
        {352, 288, 4, 1150000, 327680, 396, 0},  // 396 x 29.97 > 9900
        {720, 480, 4, 1150000, 327680, 1350, 0}, {352, 240, 4, 1856001, 327680, 330, 0},
        {352, 240, 4, 1150000, 327681, 330, 0},  {352, 240, 6, 1150000, 327680, 330, 0},
        {769, 16, 3, 1150000, 327680, 49, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkMpeg1Constraints(sequence(c.w, c.h, c.code, c.rate, c.vbv), c.macroblocks), c.expected)
            << c.w << "x" << c.h;
}

TEST(StreamHeaders, SequenceHeaderFields) {
    SequenceExtension ext;
    ext.profile_and_level_indication = 0x48;
    SequenceState s = sequence(720, 480, 4, 4000001, 1835008);
    s.aspect_ratio_information = 2;
    s.extension = &ext;
    // Each entry holds its own position plus 1, which shows in what order the matrix is written.
    for (int i = 0; i < 64; ++i)
        s.intra_quantiser_matrix[i] = static_cast<uint8_t>(i + 1);
    s.load_intra_quantiser_matrix = 1;
    std::vector<uint8_t> buffer(256);
    BitWriterState w;
    w.init(buffer.data(), buffer.size());
    double occupancy = 100000;
    const uint32_t bits = putSeqHeader(w, s, &occupancy);
    // The fixed fields make 96 bits, the loaded matrix 64 x 8 = 512 and the extension 80.
    EXPECT_EQ(bits, 96u + 512u + 80u);  // header with one matrix, extension
    // The buffer occupancy is lowered by the number of bits written.
    EXPECT_EQ(occupancy, 100000.0 - bits);
    const size_t length = w.flush();
    BitReader r(buffer.data(), length);
    EXPECT_EQ(r.read(32), 0x1B3u);
    EXPECT_EQ(r.read(12), 720u);
    EXPECT_EQ(r.read(12), 480u);
    EXPECT_EQ(r.read(4), 2u);
    EXPECT_EQ(r.read(4), 4u);
    EXPECT_EQ(r.read(18), 10001u);  // ceil(4000001 / 400)
    EXPECT_EQ(r.read(1), 1u);
    // The buffer size is sent in units of 16384 bits: 1835008 / 16384 = 112.
    EXPECT_EQ(r.read(10), 112u);
    EXPECT_EQ(r.read(1), 0u);
    EXPECT_EQ(r.read(1), 1u);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(r.read(8), zigzagScan[k] + 1) << k;  // zigzag order
    EXPECT_EQ(r.read(1), 0u);
    r.alignToByte();
    EXPECT_EQ(r.read(32), 0x1B5u);
    EXPECT_EQ(r.read(4), 1u);
    EXPECT_EQ(r.read(8), 0x48u);
    EXPECT_EQ(r.read(1), 1u);   // progressive_sequence
    EXPECT_EQ(r.read(2), 1u);   // 4:2:0
    EXPECT_EQ(r.read(4), 0u);   // size extensions
    EXPECT_EQ(r.read(12), 0u);  // bit_rate_extension
    EXPECT_EQ(r.read(1), 1u);
    EXPECT_EQ(r.read(8), 0u);  // vbv_buffer_size_extension
    EXPECT_EQ(r.read(1), 0u);  // low_delay
    EXPECT_EQ(r.read(7), 0u);
    EXPECT_EQ(r.bitsLeft(), 0u);

    // MPEG-1 writes no extension.
    s.mpegStandard = 1;
    // The extension pointer is still set, so it is the standard alone that leaves the extension
    // out.
    s.load_intra_quantiser_matrix = 0;
    w.init(buffer.data(), buffer.size());
    // The occupancy pointer may be null when nobody tracks the buffer.
    EXPECT_EQ(putSeqHeader(w, s, nullptr), 96u);
}

TEST(StreamHeaders, GopAndPictureHeaders) {
    std::vector<uint8_t> buffer(256);
    BitWriterState w;
    w.init(buffer.data(), buffer.size());
    GopState gop;
    gop.time_code_hours = 23;
    gop.time_code_minutes = 59;
    gop.time_code_seconds = 58;
    gop.time_code_pictures = 29;
    gop.closed_gop = 1;
    double occupancy = 0;
    // Start code 32, time code 25 and two flags make 59 bits; five zero bits fill up to a byte
    // boundary.
    EXPECT_EQ(putGopHeader(w, gop, &occupancy), 64u);
    // The occupancy is not held at zero; it simply goes negative.
    EXPECT_EQ(occupancy, -64.0);
    PictureCodingExtension pce;
    pce.f_code[0][0] = 2;
    pce.f_code[0][1] = 3;
    PictureHeaderState ph;
    ph.temporal_reference = 5;
    ph.picture_coding_type = 2;
    ph.vbv_delay = 12345;
    ph.extension = &pce;
    // The P picture header has 66 bits and its extension 66, and each is padded to 72 on its own.
    EXPECT_EQ(putPictureHeader(w, ph, 2), 72u + 72u);
    const size_t length = w.flush();
    BitReader r(buffer.data(), length);
    EXPECT_EQ(r.read(32), 0x1B8u);
    EXPECT_EQ(r.read(1), 0u);
    EXPECT_EQ(r.read(5), 23u);
    EXPECT_EQ(r.read(6), 59u);
    EXPECT_EQ(r.read(1), 1u);
    EXPECT_EQ(r.read(6), 58u);
    EXPECT_EQ(r.read(6), 29u);
    EXPECT_EQ(r.read(1), 1u);
    EXPECT_EQ(r.read(1), 0u);
    EXPECT_EQ(r.read(5), 0u);
    EXPECT_EQ(r.read(32), 0x100u);
    EXPECT_EQ(r.read(10), 5u);
    EXPECT_EQ(r.read(3), 2u);
    EXPECT_EQ(r.read(16), 12345u);
    EXPECT_EQ(r.read(1), 0u);  // full_pel_forward_vector
    // In MPEG-2 this field is fixed at 7, and the real f_codes follow in the extension.
    EXPECT_EQ(r.read(3), 7u);  // forward_f_code
    EXPECT_EQ(r.read(1), 0u);  // extra_bit_picture
    r.alignToByte();
    EXPECT_EQ(r.read(32), 0x1B5u);
    EXPECT_EQ(r.read(4), 8u);
    // Forward f_codes 2 and 3, then 15 for both backward components, which were left at their
    // defaults.
    EXPECT_EQ(r.read(16), 0x23FFu);
    // intra_dc_precision 0, frame picture, tff 0, frame_pred_frame_dct 1, concealment 0, q_scale_type 0,
    // intra_vlc_format 0, alternate_scan 0, repeat_first_field 0, chroma_420_type 1, progressive_frame 1,
    // composite_display_flag 0.
    EXPECT_EQ(r.read(14), 0b00110100000110u);

    // I pictures carry no f_codes; B pictures carry both.
    for (int type : {1, 3}) {
        w.init(buffer.data(), buffer.size());
        ph.picture_coding_type = type;
        EXPECT_EQ(putPictureHeader(w, ph, 1), type == 1 ? 64u : 72u) << type;
    }
}

// Seconds advance after the rounded picture count of the frame rate code, so 29.97 Hz counts 30
// pictures and 23.976 Hz counts 24.
TEST(StreamHeaders, TimeCode) {
    struct Case {
        int code;
        int pictures;
        int h, m, s, p;
    };
    const Case cases[] = {
        {4, 30, 0, 0, 1, 0},  {3, 25, 0, 0, 1, 0},      {1, 24, 0, 0, 1, 0},        {7, 59, 0, 0, 0, 59},
        {5, 29, 0, 0, 0, 29}, {4, 30 * 60, 0, 1, 0, 0}, {6, 50 * 3600, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        GopState gop;
        // Stepping one picture at a time passes through each carry; the 50 Hz case takes 180000
        // steps to reach one hour.
        for (int i = 0; i < c.pictures; ++i)
            increaseGopTimeCode(gop, c.code);
        EXPECT_EQ(gop.time_code_hours, c.h) << c.code << " " << c.pictures;
        EXPECT_EQ(gop.time_code_minutes, c.m) << c.code << " " << c.pictures;
        EXPECT_EQ(gop.time_code_seconds, c.s) << c.code << " " << c.pictures;
        EXPECT_EQ(gop.time_code_pictures, c.p) << c.code << " " << c.pictures;
    }
    // The last picture of the day, 23:59:59:29, wraps to zero in all four fields.
    GopState wrap;
    wrap.time_code_hours = 23;
    wrap.time_code_minutes = 59;
    wrap.time_code_seconds = 59;
    wrap.time_code_pictures = 29;
    increaseGopTimeCode(wrap, 4);
    EXPECT_EQ(
        wrap.time_code_hours + wrap.time_code_minutes + wrap.time_code_seconds + wrap.time_code_pictures, 0);
    // Drop-frame counting skips picture numbers, not pictures: 00:00:59:29 is followed by
    // 00:01:00:02.
    GopState drop;
    drop.drop_frame_flag = 1;
    drop.time_code_seconds = 59;
    drop.time_code_pictures = 29;
    increaseGopTimeCode(drop, 4);
    EXPECT_EQ(drop.time_code_minutes, 1);
    EXPECT_EQ(drop.time_code_pictures, 2);
}

// Builds six integers per macroblock and puts the same vector at positions 1, 2 and 4, 5. The
// calls below therefore pass size / 6 as the count.
std::vector<int32_t> records(std::initializer_list<std::pair<int, int>> vectors) {
    std::vector<int32_t> out;
    for (auto [h, v] : vectors)
        out.insert(out.end(), {0, h, v, 0, h, v});
    return out;
}

TEST(StreamHeaders, FCodeChoice) {
    struct Case {
        std::vector<int32_t> r;
        int horizontal, vertical;
    };
    // The expected value is the smallest f_code whose range, -16f to 16f - 1 with f = 2^(f_code -
    // 1), holds the component. 31 fits f_code 2 and 32 needs 3; -32 still fits 2 because the range
    // reaches one further down.
    const Case cases[] = {
        {records({{-16, 0}}), 1, 1},  {records({{16, 0}}), 2, 1},     {records({{15, -16}}), 1, 1},
        {records({{0, -17}}), 1, 2},  {records({{31, 32}}), 2, 3},    {records({{-32, -33}}), 2, 3},
        {records({{-64, 64}}), 3, 4}, {records({{255, -256}}), 5, 5}, {records({{1023, 0}}), 7, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_f_code_horizontal(c.r.data(), c.r.size() / 6), c.horizontal) << c.r[1] << "," << c.r[2];
        EXPECT_EQ(get_f_code_vertical(c.r.data(), c.r.size() / 6), c.vertical) << c.r[1] << "," << c.r[2];
    }
    // Without vectors the smallest f_code is returned, and the null pointer is not a problem with
    // a count of 0.
    EXPECT_EQ(get_f_code_horizontal(nullptr, 0), 1);
    EXPECT_EQ(get_f_code_vertical(nullptr, 0), 1);

    struct FullPelCase {
        std::vector<int32_t> r;
        int fCode, fullPel;
    };
    // Full-pel needs all components to be even, and the f_code is then chosen for the halved
    // values: -66 becomes -33 and needs f_code 3. A single odd component, like the 3 in the second
    // vector of {2, 4}, {3, 0}, turns it off for the whole set.
    const FullPelCase fullPel[] = {
        {records({{30, -32}}), 1, 1},  // full-pel values 15 and -16
        {records({{32, 0}}), 2, 1},   {records({{31, 0}}), 2, 0},        {records({{15, 0}}), 1, 0},
        {records({{-66, 2}}), 3, 1},  {records({{2, 4}, {3, 0}}), 1, 0}, {records({{0, 0}}), 1, 1},
    };
    for (const FullPelCase& c : fullPel) {
        // Starts at a value that is never expected, so a call that leaves the flag unset fails.
        int flag = -1;
        EXPECT_EQ(get_f_code_full_pel(c.r.data(), c.r.size() / 6, &flag), c.fCode) << c.r[1] << "," << c.r[2];
        EXPECT_EQ(flag, c.fullPel) << c.r[1] << "," << c.r[2];
    }
    int flag = 0;
    EXPECT_EQ(get_f_code_full_pel(nullptr, 0, &flag), 1);
    EXPECT_EQ(flag, 1);
}

TEST(StreamHeaders, SelectQmatrix) {
    SequenceState s;
    uint8_t intra[64], flat[64];
    for (int i = 0; i < 64; ++i)
        intra[i] = static_cast<uint8_t>(8 + i), flat[i] = 16;
    // The same state goes through all cases, so the flags must be cleared as well as set: the
    // intra flag goes from 1 back to 0 in the third. Selection 1 loads a non-intra matrix but no
    // intra one.
    for (auto [i, n, li, ln] : {std::tuple{0, 0, 0, 0}, {2, 0, 1, 0}, {1, 1, 0, 1}, {2, 2, 1, 1}}) {
        selectQmatrix(s, i, n, intra, flat);
        EXPECT_EQ(s.load_intra_quantiser_matrix, li);
        EXPECT_EQ(s.load_non_intra_quantiser_matrix, ln);
    }
    // The last case selected the caller's intra matrix, whose final entry is 8 + 63 = 71.
    EXPECT_EQ(s.intra_quantiser_matrix[63], 71);
    EXPECT_EQ(s.non_intra_quantiser_matrix[0], 16);
}

}  // namespace
