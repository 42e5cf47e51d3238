// Sequence, GOP and picture headers written by the encoder's writers, read back by ffmpeg's
// header trace and by ffprobe.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "StreamCheck.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/TempDir.h"
#include "videostream/BitWriter.h"
#include "videostream/macroblockWriter.h"
#include "videostream/pictureRate.h"
#include "videostream/streamHeaders.h"

using namespace quenmark;

namespace {

// One picture in coding order: type holds the picture_coding_type (1 I, 2 P, 3 B),
// temporalReference its display position within the GOP.
struct Coded {
    int type;
    int temporalReference;
};

// 31 pictures of 720 x 480 at 29.97 Hz, GOPs of 15: I P B B P B B ... with flat content, a GOP
// header every 15 pictures carrying the time code advanced after every picture.
std::vector<uint8_t> headerStream() {
    std::vector<Coded> order;
    // Rows are {type, temporal reference} in coding order, so a P picture comes before the B
    // pictures displayed ahead of it: 0, 3, 1, 2 is shown as I B B P. The last P takes 14 with a
    // single B at 13, so the GOP ends on a reference picture and needs nothing from the next one.
    const int gop[15][2] = {{1, 0}, {2, 3}, {3, 1},  {3, 2},  {2, 6},  {3, 4},  {3, 5}, {2, 9},
                            {3, 7}, {3, 8}, {2, 12}, {3, 10}, {3, 11}, {2, 14}, {3, 13}};
    for (int g = 0; g < 2; ++g)
        for (const auto& p : gop)
            order.push_back({p[0], p[1]});
    order.push_back({1, 0});

    // The writer holds a pointer into this buffer, so the vector must not change size until
    // flush() has returned.
    std::vector<uint8_t> buffer(4 << 20);
    BitWriterState w;
    w.init(buffer.data(), buffer.size());
    SequenceState seq;
    seq.horizontal_size = 720;
    seq.vertical_size = 480;
    seq.aspect_ratio_information = 2;
    seq.frame_rate_code = 4;
    seq.bitRate = 6000000;
    seq.vbvBufferSize = 1835008;
    SequenceExtension ext;
    // The profile and level are derived from seq, so its size, rate and buffer fields have to be
    // filled in before this call.
    ext.profile_and_level_indication = getProfileAndLevel(seq);
    seq.extension = &ext;
    GopState gopState;
    gopState.closed_gop = 1;
    // 45 x 30 macroblocks of 16 x 16 luma samples cover 720 x 480.
    const int mbWidth = 45, mbCount = 45 * 30;
    // All coefficients stay zero and every macroblock shares these six blocks, because only the
    // headers matter here.
    QuantizedBlock blocks[6] = {};
    for (size_t n = 0; n < order.size(); ++n) {
        // True for n = 0, 15 and 30: the sequence header is repeated with each GOP header, so the
        // trace holds three copies of both.
        if (n % 15 == 0) {
            putSeqHeader(w, seq, nullptr);
            putGopHeader(w, gopState, nullptr);
        }
        PictureCodingExtension pce;
        PictureHeaderState ph;
        ph.temporal_reference = order[n].temporalReference;
        ph.picture_coding_type = order[n].type;
        ph.vbv_delay = 0xFFFF;
        ph.extension = &pce;
        // The f_codes differ between components and directions so that swapped indices show up in
        // the trace. A P picture sets only the forward pair; entries left alone keep their
        // default, which the trace shows as 15.
        if (order[n].type == 2) pce.f_code[0][0] = 2, pce.f_code[0][1] = 3;
        if (order[n].type == 3)
            pce.f_code[0][0] = 1, pce.f_code[0][1] = 2, pce.f_code[1][0] = 3, pce.f_code[1][1] = 1;
        putPictureHeader(w, ph, 2);
        MacroblockLayerState state;
        beginPictureLayer(state, 2, order[n].type, mbWidth);
        // The macroblock layer must use the f_codes that the picture header announces, since a
        // decoder reads the motion vectors with those.
        for (int s = 0; s < 2; ++s)
            for (int t = 0; t < 2; ++t)
                state.fCode[s][t] = pce.f_code[s][t];
        for (int a = 0; a < mbCount; ++a) {
            // Each macroblock row is one slice, so a = 45 opens slice 2. MPEG-2 does not allow the
            // first or last macroblock of a slice to be skipped, which leaves columns 1 to 43 for
            // the skip tests below.
            const bool first = a % mbWidth == 0, last = a % mbWidth == mbWidth - 1;
            if (first) putSliceHeader(w, state, a / mbWidth + 1, 8);
            MacroblockData mb;
            mb.blocks = blocks;
            mb.type = order[n].type == 1 ? MB_INTRA : (order[n].type == 2 ? MB_FORWARD : MB_BACKWARD);
            // The type is passed by address, so the skip test can alter it before putMacroblock
            // writes the macroblock.
            if (order[n].type == 2 && !first && !last && skipTestP(state, &mb.type, mb.vector[0], true))
                continue;
            if (order[n].type == 3 && !first && !last && skipTestB(state, mb.type, mb.vector, true)) continue;
            putMacroblock(w, state, a, mb);
        }
        increaseGopTimeCode(gopState, seq.frame_rate_code);
    }
    // A start code has to begin on a byte boundary, so the last slice is filled up before the
    // sequence end code.
    w.align();
    w.putBits(0x1B7, 32);
    // flush() returns the length of the stream in bytes, which cuts the 4 MiB buffer down to what
    // was written.
    buffer.resize(w.flush());
    return buffer;
}

// (syntax element, value) pairs in the order the header trace prints them.
std::vector<std::pair<std::string, long>> trace(const std::string& path) {
    // ffmpeg logs to stderr, hence the 2>&1. Stream copy into the null muxer sends the packets
    // through the filter without encoding them again.
    const std::string text = testsupport::capture("ffmpeg -nostdin -hide_banner -loglevel info -i " + path +
                                                  " -c copy -bsf:v trace_headers -f null - 2>&1");
    std::vector<std::pair<std::string, long>> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("[trace_headers") == std::string::npos) continue;
        // The first ']' closes the log prefix. Brackets in names such as f_code[0][0] come later
        // in the line and stay part of the name.
        const size_t close = line.find(']');
        std::istringstream rest(line.substr(close + 1));
        std::string position, name, bits, equals;
        long value = 0;
        // A field line reads position, name, bit pattern, '=' and value. Headings and other log
        // lines do not fit that shape and are dropped.
        if (rest >> position >> name >> bits >> equals >> value && equals == "=")
            fields.push_back({name, value});
    }
    return fields;
}

// Keeps the trace order, so for an element written once per picture, index n is the nth picture in
// coding order.
std::vector<long> valuesOf(const std::vector<std::pair<std::string, long>>& fields, const std::string& name) {
    std::vector<long> out;
    for (const auto& [n, v] : fields)
        if (n == name) out.push_back(v);
    return out;
}

TEST(HeadersE2e, TraceShowsTheFieldValues) {
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("headers.m2v");
    const std::vector<uint8_t> stream = headerStream();
    ASSERT_TRUE(testsupport::writeFile(path, stream));
    const StreamReport report = checkStream(stream);
    EXPECT_TRUE(report.ok()) << formatReport(report, false);
    EXPECT_TRUE(report.sequenceEnd);

    const auto fields = trace(path);
    ASSERT_FALSE(fields.empty());
    // Header units differ from the settings: 6000000 / 400 gives the bit rate value 15000, and
    // 1835008 / 16384 gives the VBV value 112. Both fit the base fields, so their extension fields
    // are 0.
    const std::map<std::string, long> sequence = {
        {"horizontal_size_value", 720},
        {"vertical_size_value", 480},
        {"aspect_ratio_information", 2},
        {"frame_rate_code", 4},
        {"bit_rate_value", 15000},
        {"marker_bit", 1},
        {"vbv_buffer_size_value", 112},
        {"constrained_parameters_flag", 0},
        {"load_intra_quantiser_matrix", 0},
        {"load_non_intra_quantiser_matrix", 0},
        {"profile_and_level_indication", 0x48},
        {"progressive_sequence", 1},
        {"chroma_format", 1},
        {"horizontal_size_extension", 0},
        {"vertical_size_extension", 0},
        {"bit_rate_extension", 0},
        {"vbv_buffer_size_extension", 0},
        {"low_delay", 0},
        {"frame_rate_extension_n", 0},
        {"frame_rate_extension_d", 0},
        {"closed_gop", 1},
        {"broken_link", 0},
        {"intra_dc_precision", 0},
        {"picture_structure", 3},
        {"top_field_first", 0},
        {"frame_pred_frame_dct", 1},
        {"concealment_motion_vectors", 0},
        {"q_scale_type", 0},
        {"intra_vlc_format", 0},
        {"alternate_scan", 0},
        {"repeat_first_field", 0},
        {"chroma_420_type", 1},
        {"progressive_frame", 1},
        {"composite_display_flag", 0},
        {"vbv_delay", 0xFFFF},
        {"extra_bit_picture", 0},
    };
    // Each occurrence has to match, in every repeated header. A name that is absent fails at the
    // ASSERT, where the inner loop alone would pass without comparing anything.
    for (const auto& [name, value] : sequence) {
        const std::vector<long> seen = valuesOf(fields, name);
        ASSERT_FALSE(seen.empty()) << name;
        for (long v : seen)
            EXPECT_EQ(v, value) << name;
    }
    // Time codes: 00:00:00:00, 00:00:00:15 and, after 30 coded pictures, 00:00:01:00 (drop_frame_flag,
    // hours, minutes, marker, seconds, pictures in 25 bits).
    EXPECT_EQ(valuesOf(fields, "time_code"),
              (std::vector<long>{1 << 12, (1 << 12) | 15, (1 << 12) | (1 << 6)}));
    const std::vector<long> types = valuesOf(fields, "picture_coding_type");
    const std::vector<long> references = valuesOf(fields, "temporal_reference");
    // 2 x 15 + 1 pictures. The ASSERT also keeps the begin() + 5 iterators below within the
    // vector.
    ASSERT_EQ(types.size(), 31u);
    EXPECT_EQ(std::vector<long>(types.begin(), types.begin() + 5), (std::vector<long>{1, 2, 3, 3, 2}));
    EXPECT_EQ(std::vector<long>(references.begin(), references.begin() + 5),
              (std::vector<long>{0, 3, 1, 2, 6}));
    // MPEG-2 picture headers carry full_pel 0 and f_code 7; the extension the real f_codes.
    for (long v : valuesOf(fields, "forward_f_code"))
        EXPECT_EQ(v, 7);
    for (long v : valuesOf(fields, "backward_f_code"))
        EXPECT_EQ(v, 7);
    for (long v : valuesOf(fields, "full_pel_forward_vector"))
        EXPECT_EQ(v, 0);
    // Each full GOP has 5 P and 9 B pictures: 2 x (5 + 9) = 28 forward codes and, from the B
    // pictures alone, 2 x 9 = 18 backward ones.
    EXPECT_EQ(valuesOf(fields, "forward_f_code").size(), 28u);  // P and B pictures only
    EXPECT_EQ(valuesOf(fields, "backward_f_code").size(), 18u);
    const std::vector<long> f00 = valuesOf(fields, "f_code[0][0]"), f01 = valuesOf(fields, "f_code[0][1]"),
                            f10 = valuesOf(fields, "f_code[1][0]"), f11 = valuesOf(fields, "f_code[1][1]");
    ASSERT_EQ(f00.size(), 31u);
    // Rows are the first four coded pictures, I P B B; columns are f_code [0][0], [0][1], [1][0]
    // and [1][1]. 15 marks a direction the picture does not use.
    const long expected[4][4] = {{15, 15, 15, 15}, {2, 3, 15, 15}, {1, 2, 3, 1}, {1, 2, 3, 1}};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(f00[static_cast<size_t>(n)], expected[n][0]) << n;
        EXPECT_EQ(f01[static_cast<size_t>(n)], expected[n][1]) << n;
        EXPECT_EQ(f10[static_cast<size_t>(n)], expected[n][2]) << n;
        EXPECT_EQ(f11[static_cast<size_t>(n)], expected[n][3]) << n;
    }
}

TEST(HeadersE2e, ProbeReadsMainProfileAtMainLevel) {
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("headers.m2v");
    ASSERT_TRUE(testsupport::writeFile(path, headerStream()));
    const std::string probe =
        testsupport::capture("ffprobe -v error -select_streams v -show_streams " + path);
    // The newline in each search text ends the value, so that level=8 cannot match a longer
    // number.
    EXPECT_NE(probe.find("codec_name=mpeg2video\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("profile=Main\n"), std::string::npos) << probe;
    // The level is the low half of the 0x48 in the sequence extension.
    EXPECT_NE(probe.find("level=8\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=720\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=480\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("r_frame_rate=30000/1001\n"), std::string::npos) << probe;
    // And every picture decodes.
    const std::string frames = testsupport::capture(
        "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 " +
        path);
    // stoi stops at the line end after the number and throws on empty output, so a probe that
    // prints nothing fails the test too.
    EXPECT_EQ(std::stoi(frames), 31);
}

}  // namespace
