// The video coder end to end through quenmark-encode, judged by ffmpeg, libmpeg2's mpeg2dec and
// the stream checker: conformance, picture counts, dummies, drift against the encoder's own
// reconstruction (both DCT pairs), the reduced DCT's levels, the bit rate and the fixed-quantiser
// quality.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "StreamCheck.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/Streams.h"
#include "support/TempDir.h"

namespace {

using testsupport::anchorsOf;
using testsupport::capture;
using testsupport::parsePictures;
using testsupport::pgmFramesAsI420;
using testsupport::psnr;
using testsupport::readFile;
using testsupport::run;
using testsupport::vbvDelays;

// A last line without a newline is not counted, and empty text gives 0, so a decoder that prints
// nothing shows up as zero pictures in the caller's comparison.
int lineCount(const std::string& s) {
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

// The tests share one path: source or rawSource writes the input, encode turns it into a stream
// and refills log, and the static helpers judge the finished file. GoogleTest builds a fresh
// fixture per test, so log does not carry over from one test to the next.
class VideoCoder : public ::testing::Test {
  protected:
    // A moving lavfi source of n frames at w x h.
    std::string source(int w, int h, int n, const std::string& filter = "testsrc2") {
        // The name holds the size but neither n nor the filter, so a second call at the same size
        // overwrites the first file (-y). Finish with one source before asking for another of that
        // size. The Y4M header carries size and frame rate, so the calls that use these files pass
        // no --size.
        const std::string path = dir + "/src_" + std::to_string(w) + "x" + std::to_string(h) + ".y4m";
        capture("ffmpeg -v error -y -f lavfi -i " + filter + "=size=" + std::to_string(w) + "x" +
                std::to_string(h) + ":rate=30000/1001 -frames:v " + std::to_string(n) +
                " -pix_fmt yuv420p '" + path + "'");
        return path;
    }
    // Headerless frames, which a test can read back and index by frame size alone. The pixel
    // format is also the file extension, so packed and planar sources of one size do not overwrite
    // each other.
    std::string rawSource(int w, int h, int n, const std::string& pixelFormat) {
        const std::string path =
            dir + "/src_" + std::to_string(w) + "x" + std::to_string(h) + "." + pixelFormat;
        capture("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
                std::to_string(h) + ":rate=30000/1001 -frames:v " + std::to_string(n) +
                " -f rawvideo -pix_fmt " + pixelFormat + " '" + path + "'");
        return path;
    }
    // Every decoded picture, in display order, as raw I420.
    static std::string ffmpegDecode(const std::string& file) {
        // With passthrough timing ffmpeg neither repeats nor drops frames to keep a constant rate,
        // so the output length divided by the frame size is the number of decoded pictures. The
        // tests rely on this to index the result by display position.
        return capture("ffmpeg -v error -threads 1 -i '" + file +
                       "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
    }
    int encode(const std::string& arguments, const std::string& environment = "") {
        // The environment text goes before the program name, where the shell takes NAME='value' as
        // a setting for this one run. Paths are wrapped in single quotes, so callers must quote
        // those they pass in arguments too.
        const std::string command = environment + " " + QUENMARK_ENCODE + " " + arguments + " --log '" + dir +
                                    "/log.txt' 2>'" + dir + "/stderr.txt'";
        const int status = run(command).status;
        log = readFile(dir + "/log.txt");
        return status;
    }
    // What ffmpeg complains of; its exit status is part of the complaint.
    static std::string ffmpegStrict(const std::string& file) {
        // The explode flag and -xerror turn damage that a lenient decode would conceal into a
        // failure. Since stderr is merged into the output and the null muxer writes nothing, an
        // empty result means no messages and a zero exit status.
        const auto r = run(
            "ffmpeg -v error -threads 1 -err_detect crccheck+buffer+explode+careful+compliant -xerror -i '" +
            file + "' -f null - 2>&1");
        return r.ok() ? r.output : r.output + "(exit status " + std::to_string(r.status) + ")";
    }
    static int mpeg2decPictures(const std::string& file) {
        return lineCount(capture("mpeg2dec -o md5 '" + file + "' 2>/dev/null"));
    }
    static std::string streamcheck(const std::string& file) {
        // Uses the output whatever the exit status, so a rejected stream still returns its text,
        // which the tests search for \": OK\" and print on failure.
        return run(std::string(STREAMCHECK) + " '" + file + "' 2>&1").output;
    }
    static int ffprobeFrames(const std::string& file) {
        // Counting frames makes ffprobe decode the whole stream. atoi stops at the newline and
        // gives 0 when there is no number, so a failed probe compares unequal to the expected
        // count.
        return std::atoi(capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                 "stream=nb_read_frames -of csv=p=0 '" +
                                 file + "'")
                             .c_str());
    }

    // Must stay above dir: members are initialised in declaration order, and dir takes its value
    // from temp.path().
    testsupport::TempDir temp;
    const std::string dir = temp.path();
    std::string log;
};

TEST_F(VideoCoder, StreamsOfEverySizeStandardAndRatePassTheJudges) {
    struct Case {
        int mpeg, w, h;
        unsigned rate;
        bool doubleLine;
    } cases[] = {
        {2, 720, 480, 600000, false},  {2, 720, 480, 15000000, false}, {2, 640, 480, 4000000, false},
        {2, 352, 240, 1500000, false}, {2, 720, 240, 6000000, true},   {1, 352, 240, 1150000, false},
        {1, 720, 480, 4000000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "MPEG-" << c.mpeg << " " << c.w << "x" << c.h << " " << c.rate);
        // Field-doubled input comes as packed 4:2:2 fields.
        const std::string src = c.doubleLine ? rawSource(c.w, c.h, 32, "yuyv422") : source(c.w, c.h, 32);
        const std::string out = dir + "/out.m" + std::to_string(c.mpeg) + "v";
        // Cases of the same standard write to the same file name, so a failed encode has to end
        // the test here. Otherwise the judges below could pass the stream left by the case before.
        ASSERT_EQ(
            encode("--type 2 --mpeg " + std::to_string(c.mpeg) + " --vbitrate " + std::to_string(c.rate) +
                   (c.doubleLine ? " --double-line --fourcc YUY2 --size 720x240" : "") + " --video '" + src +
                   "' -o '" + out + "'"),
            0)
            << log;
        EXPECT_EQ(ffmpegStrict(out), "");
        // 32 frames: frame 30 opens the third GOP, frame 31 ends the stream as a P picture.
        EXPECT_EQ(ffprobeFrames(out), 32);
        EXPECT_EQ(mpeg2decPictures(out), 32);
        const std::string check = streamcheck(out);
        EXPECT_NE(check.find(": OK"), std::string::npos) << check;
        const std::string es = readFile(out);
        // Guards the substr below, where a size under 4 would wrap around and throw. The expected
        // bytes are the MPEG sequence end code; the explicit length 4 is needed because a string
        // built from the bare literal would stop at its leading zero byte.
        ASSERT_GE(es.size(), 4u);
        EXPECT_EQ(es.substr(es.size() - 4), std::string("\0\0\1\xB7", 4));
        // 0xFFFF is the value that announces a variable rate. These runs ask for a constant one,
        // so a picture carrying it would leave the decoder without a buffer timing.
        for (int delay : vbvDelays(es))
            ASSERT_NE(delay, 0xFFFF);
    }
}

TEST_F(VideoCoder, DummiesDecodeToTheirAnchorAndCountAsPictures) {
    const std::string src = dir + "/src.yuv";
    capture(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001 -frames:v 30 -f rawvideo "
        "-pix_fmt yuv420p '" +
        src + "'");
    // Gaps after an anchor repeat it forwards; a gap right before an anchor repeats that one.
    struct Gaps {
        // Inclusive ranges of the source frames that are pushed; missing must list exactly the
        // numbers left out. In the first list 0-9 and 13-29 are 10 + 17 = 27 frames, and the 3
        // missing ones bring the count to 30.
        const char* frames;
        std::vector<int> missing;
        int pictures;  // pushed + dummies
    } lists[] = {{"0-9,13-29", {10, 11, 12}, 30}, {"0-2,4-5,7-20,22-29", {3, 6, 21}, 30}};
    // Summed over all four encodes, because a single list need not produce both kinds of dummy.
    // The checks after the loops then demand that each direction occurred at least once.
    int forward = 0, backward = 0;
    for (int mpeg : {2, 1}) {
        for (const Gaps& g : lists) {
            SCOPED_TRACE(testing::Message() << "MPEG-" << mpeg << " frames " << g.frames);
            const std::string out = dir + "/gaps.mpv";
            ASSERT_EQ(encode("--type 2 --mpeg " + std::to_string(mpeg) + " --size 352x240 --frames " +
                             g.frames + " --vbitrate 1500000 --video '" + src + "' -o '" + out + "'"),
                      0)
                << log;
            EXPECT_EQ(ffmpegStrict(out), "");
            EXPECT_EQ(mpeg2decPictures(out), g.pictures);
            EXPECT_EQ(ffprobeFrames(out), g.pictures);
            const std::string check = streamcheck(out);
            EXPECT_NE(check.find(": OK"), std::string::npos) << check;
            // Frame md5s in display order: every dummy repeats an anchor exactly, in both decoders.
            const auto sums =
                testsupport::frameMd5s(capture("ffmpeg -v error -i '" + out + "' -f framemd5 - 2>/dev/null"));
            // The sums are indexed by display number below, so the counts have to be right before
            // any lookup.
            ASSERT_EQ(sums.size(), size_t(g.pictures));
            const auto libmpeg2 =
                testsupport::mpeg2decMd5s(capture("mpeg2dec -o md5 '" + out + "' 2>/dev/null"));
            ASSERT_EQ(libmpeg2.size(), size_t(g.pictures));
            const auto pictures = parsePictures(readFile(out));
            ASSERT_EQ(pictures.size(), size_t(g.pictures));
            std::vector<int> anchors = anchorsOf(pictures);
            // upper_bound needs ascending order.
            std::sort(anchors.begin(), anchors.end());
            for (int m : g.missing) {
                // The first anchor displayed after m; the one before it is then the nearest
                // earlier anchor. With anchors at 6, 9 and 14, for example, m = 10 gives before =
                // 9 and after = 14. The assertion below keeps both reads inside the vector, so a
                // dummy must lie between two anchors.
                const auto next = std::upper_bound(anchors.begin(), anchors.end(), m);
                ASSERT_TRUE(next != anchors.begin() && next != anchors.end()) << m;
                const int before = *(next - 1), after = *next;
                const bool repeatsBefore = sums[size_t(m)] == sums[size_t(before)];
                const bool repeatsAfter = sums[size_t(m)] == sums[size_t(after)];
                EXPECT_TRUE(repeatsBefore || repeatsAfter) << "dummy at display " << m;
                // Each decoder's sums are compared only among themselves, since two inverse DCTs
                // may round differently. What must agree is the choice: libmpeg2 has to repeat the
                // same anchor that ffmpeg repeated.
                EXPECT_EQ(libmpeg2[size_t(m)], libmpeg2[size_t(repeatsBefore ? before : after)]) << m;
                forward += repeatsBefore;
                // A dummy that equals both neighbours counts as forward, so backward grows only
                // where the later anchor is the sole match.
                backward += repeatsAfter && !repeatsBefore;
            }
        }
    }
    EXPECT_GT(forward, 0);
    EXPECT_GT(backward, 0);
}

TEST_F(VideoCoder, DecodersStayWithinDriftOfTheEncodersReconstruction) {
    const int w = 720, h = 480;
    const std::string src = source(w, h, 47);
    for (int fdct : {0, 1})
        for (int mpeg : {2, 1}) {
            SCOPED_TRACE(testing::Message() << "MPEG-" << mpeg << " fdct " << fdct);
            const std::string out = dir + "/drift.mpv";
            const std::string dump = dir + "/reconstruction.yuv";
            // Every pass of the loops uses the same dump path. Removing the old file makes a run
            // that writes no dump fail the size check instead of being measured against the
            // previous pass.
            std::remove(dump.c_str());
            ASSERT_EQ(encode("--type 2 --mpeg " + std::to_string(mpeg) + " --fdct " + std::to_string(fdct) +
                                 " --vbitrate 4000000 --video '" + src + "' -o '" + out + "'",
                             "QUENMARK_RECONSTRUCTION_DUMP='" + dump + "'"),
                      0)
                << log;
            const size_t frameBytes = size_t(w) * h * 3 / 2;
            const std::string reconstruction = readFile(dump);
            const auto pictures = parsePictures(readFile(out));
            std::vector<int> anchors;
            for (const auto& p : pictures)
                if (p.type == 1 || p.type == 2) anchors.push_back(p.display);
            // The size checks here and below come before raw pointers are formed into these
            // buffers; psnr gets only a pointer and a length and cannot notice a short one.
            ASSERT_EQ(reconstruction.size(), anchors.size() * frameBytes);
            const std::string ffdecoded = ffmpegDecode(out);
            const auto libmpeg2 =
                pgmFramesAsI420(capture("mpeg2dec -o pgmpipe '" + out + "' 2>/dev/null"), w, h);
            ASSERT_EQ(ffdecoded.size(), pictures.size() * frameBytes);
            ASSERT_EQ(libmpeg2.size(), pictures.size());
            // A start value for the minimum, so if every picture scores higher the printed worst
            // is 99.
            double worst = 99;
            for (size_t k = 0; k < anchors.size(); ++k) {
                const auto* mine = reinterpret_cast<const uint8_t*>(reconstruction.data() + k * frameBytes);
                const auto* ff =
                    reinterpret_cast<const uint8_t*>(ffdecoded.data() + size_t(anchors[k]) * frameBytes);
                const auto* lm = reinterpret_cast<const uint8_t*>(libmpeg2[size_t(anchors[k])].data());
                const double a = psnr(mine, ff, frameBytes), b = psnr(mine, lm, frameBytes);
                // With a peak of 255, 50 dB is a mean squared error of 65025 / 100000 = 0.65, so
                // the pictures may differ by less than one level on average. This measures drift
                // between two reconstructions, not loss against the source.
                EXPECT_GE(a, 50.0) << "anchor " << k << " (display " << anchors[k] << ") against ffmpeg";
                EXPECT_GE(b, 50.0) << "anchor " << k << " (display " << anchors[k] << ") against libmpeg2";
                worst = std::min({worst, a, b});
            }
            // B pictures are not reconstructed: there the two decoders must agree with each other.
            double worstBetween = 99;
            for (size_t k = 0; k < pictures.size(); ++k) {
                const double between =
                    psnr(reinterpret_cast<const uint8_t*>(ffdecoded.data() + k * frameBytes),
                         reinterpret_cast<const uint8_t*>(libmpeg2[k].data()), frameBytes);
                EXPECT_GE(between, 50.0) << "display " << k << ": ffmpeg against libmpeg2";
                worstBetween = std::min(worstBetween, between);
            }
            std::printf(
                "MPEG-%d fdct %d: %zu anchors, worst drift PSNR %.2f dB, decoders %.2f dB apart at worst\n",
                mpeg, fdct, anchors.size(), worst, worstBetween);
        }
}

// The reduced DCT pair (--fdct 1) in both standards: a stream of its own that every judge accepts,
// buffer model included, and whose coded levels all lie in the 4x4 low-frequency corner.
TEST_F(VideoCoder, ReducedDctStreamsPassTheJudgesWithLevelsOnlyInTheCorner) {
    // Scan positions of the 8x8 zigzag that lie in the 4x4 corner.
    constexpr int kCorner[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24};
    // In the zigzag, position 10 is the first coefficient of the fifth row, just outside the
    // corner, while 24 is the fourth coefficient of the fourth row, its far end. That is why the
    // list has gaps and a plain limit on the position would not do.
    const auto inCorner = [&](int position) {
        return std::find(kCorner, kCorner + 16, position) != kCorner + 16;
    };
    const std::string src = source(720, 480, 32);
    for (int mpeg : {2, 1}) {
        for (unsigned rate : {1150000u, 4000000u}) {
            SCOPED_TRACE(testing::Message() << "MPEG-" << mpeg << " " << rate);
            // Indexed by fdct and kept past the inner loop, so the two streams of one standard and
            // rate can be compared.
            std::string streams[2];
            for (int fdct : {0, 1}) {
                const std::string out = dir + "/fdct" + std::to_string(fdct) + ".mpv";
                ASSERT_EQ(
                    encode("--type 2 --mpeg " + std::to_string(mpeg) + " --fdct " + std::to_string(fdct) +
                           " --vbitrate " + std::to_string(rate) + " --video '" + src + "' -o '" + out + "'"),
                    0)
                    << log;
                streams[fdct] = readFile(out);
                const auto* bytes = reinterpret_cast<const uint8_t*>(streams[fdct].data());
                const StreamReport report = checkStream(std::span(bytes, streams[fdct].size()));
                EXPECT_TRUE(report.ok()) << formatReport(report, false);
                uint64_t inside = 0, outside = 0;
                // The conditional picks which counter the addition goes to, so each of the 64
                // positions lands in exactly one of the two sums.
                for (int position = 0; position < 64; ++position)
                    (inCorner(position) ? inside : outside) += report.levelsAtScanPosition[position];
                EXPECT_GT(inside, 0u);
                if (fdct == 1)
                    EXPECT_EQ(outside, 0u);
                else
                    EXPECT_GT(outside, 0u);  // the full pair codes there: the check can see a stray level
                if (fdct == 0) continue;
                EXPECT_EQ(ffmpegStrict(out), "");
                EXPECT_EQ(mpeg2decPictures(out), 32);
                const std::string check = streamcheck(out);
                EXPECT_NE(check.find(": OK"), std::string::npos) << check;
            }
            // Shows that --fdct reaches the coder: from the same input and rate the two pairs must
            // produce different bytes.
            EXPECT_NE(streams[0], streams[1]);
        }
    }
}

TEST_F(VideoCoder, SizeMatchesTheBitRateOver300Pictures) {
    // Frame 300 opens a GOP; 301 and 302 end the stream as a B and a P: 303 pictures.
    const std::string src = source(352, 240, 303);
    for (unsigned rate : {1500000u, 4000000u}) {
        SCOPED_TRACE(rate);
        const std::string out = dir + "/rate.m2v";
        ASSERT_EQ(
            encode("--type 2 --vbitrate " + std::to_string(rate) + " --video '" + src + "' -o '" + out + "'"),
            0)
            << log;
        const auto pictures = parsePictures(readFile(out));
        ASSERT_EQ(pictures.size(), 303u);
        // At a constant rate R the stream's bits arrive without a pause from the first picture's
        // start-up delay d0 on, so S = R (d0 + (N - 1) / fps - d_last) + b_last, with d_last and b_last
        // the last picture's vbv_delay and bits.
        const std::string es = readFile(out);
        // The length is explicit because the code contains zero bytes, the last one included.
        // Start codes cannot occur inside coded data, so a plain search finds the first and last
        // picture headers.
        const std::string pictureStart("\0\0\1\0", 4);
        const size_t first = es.find(pictureStart), last = es.rfind(pictureStart);
        ASSERT_NE(first, std::string::npos);
        const auto delayAt = [&](size_t at) {
            // The cast matters where char is signed: a byte of 0x80 or more would turn negative
            // and spoil the shifts.
            const auto b = [&](size_t i) { return static_cast<uint8_t>(es[at + i]); };
            // The 16-bit delay starts at the low three bits of byte 5 after the start of the code
            // and counts 90 kHz ticks. Bytes 0x0A, 0x32, 0x80 give 2 << 13 = 16384, 50 << 5 = 1600
            // and 16, together 18000 ticks or 0.2 s.
            return (((b(5) & 7) << 13) | (b(6) << 5) | (b(7) >> 3)) / 90000.0;
        };
        const double fps = 30000.0 / 1001, n = double(pictures.size());
        // From the last picture's start code to the end of the stream, less the four bytes of the
        // sequence end code, which are not part of the picture.
        const double lastBits = 8.0 * double(es.size() - 4 - last);
        // For 303 pictures the middle term is 302 x 1001 / 30000 = 10.077 s, or 15,115,100 bits at
        // 1.5 Mbit/s. The two delays correct for the buffer being filled differently at the start
        // and at the end.
        const double expected = rate * (delayAt(first) + (n - 1) / fps - delayAt(last)) + lastBits;
        const double bits = 8.0 * double(es.size());
        std::printf(
            "%u bit/s: %.0f bits against %.0f at the constant rate (%+.3f%%); %.0f bit/s over the %zu "
            "picture periods (%+.2f%%), start-up delay %.3f s\n",
            rate, bits, expected, 100.0 * (bits / expected - 1), bits / (n / fps), pictures.size(),
            100.0 * (bits / (n / fps) / rate - 1), delayAt(first));
        // One part in a thousand of the predicted size. The average over the picture periods is
        // printed but not tested, because the start-up delay and the final buffer state shift it.
        EXPECT_NEAR(bits / expected, 1.0, 0.001);
    }
}

TEST_F(VideoCoder, FixedQuantiserTwoGivesAtLeast40dB) {
    const int w = 720, h = 480;
    // Raw rather than Y4M, because the file is read back below as the reference and frame k must
    // start at exactly k * frameBytes.
    const std::string src = rawSource(w, h, 17, "yuv420p");
    const std::string out = dir + "/q2.m2v";
    ASSERT_EQ(encode("--type 2 --quant 2 --video '" + src + "' -o '" + out + "'"), 0) << log;
    EXPECT_EQ(ffmpegStrict(out), "");
    const std::string decoded = ffmpegDecode(out), original = readFile(src);
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    ASSERT_EQ(decoded.size(), 17 * frameBytes);
    double worst = 99;
    // Compares with the source, B pictures included, so this is coding loss rather than drift. The
    // 40 dB limit below allows a mean squared error of about 6.5.
    for (size_t k = 0; k < 17; ++k)
        worst = std::min(
            worst, psnr(reinterpret_cast<const uint8_t*>(decoded.data() + k * frameBytes),
                        reinterpret_cast<const uint8_t*>(original.data() + k * frameBytes), frameBytes));
    std::printf("fixed quantiser 2: worst picture %.2f dB\n", worst);
    EXPECT_GE(worst, 40.0);
    for (int delay : vbvDelays(readFile(out)))
        EXPECT_EQ(delay, 0xFFFF);  // a variable rate
}

// At 600 kbit/s a 720 x 480 picture has 15 bits per macroblock: detailed textures panned by
// fractions of a pixel and cut into each other drain the buffer to where even an I picture's floors
// or a P picture's intra macroblocks at the cut do not fit. The run must go on within the buffer,
// and the decoders must still follow the encoder's reconstruction.
TEST_F(VideoCoder, LowRateSurvivesDetailedPansAndCuts) {
    const int w = 720, h = 480;
    const std::string a = dir + "/a.png", b = dir + "/b.png", src = dir + "/cuts.y4m";
    // Two stills larger than the crop are looped without end, so trim has to stop each after 25
    // frames; the window has then moved 48 pixels across and 12 down, well inside 1280x960. setpts
    // restarts the timestamps, and concat puts the cut at frame 25 of 50. The && chain stops at
    // the first command that fails.
    capture(("ffmpeg -v error -y -f lavfi -i mandelbrot=size=1280x960:start_scale=0.5 -frames:v 1 '" + a +
             "' && ffmpeg -v error -y -f lavfi -i cellauto=size=1280x960:rule=30 -frames:v 1 '" + b +
             "' && ffmpeg -v error -y -loop 1 -framerate 30000/1001 -i '" + a +
             "' -loop 1 -framerate 30000/1001 -i '" + b +
             "' -filter_complex \"[0]crop=720:480:x='n*2':y='n*0.5',trim=end_frame=25,setpts=N/(30000/"
             "1001)/TB[a];[1]crop=720:480:x='n*2':y='n*0.5',trim=end_frame=25,setpts=N/(30000/1001)/"
             "TB[b];[a][b]concat=n=2,format=yuv420p\" -frames:v 50 '" +
             src + "'"));
    for (int mpeg : {1, 2}) {
        SCOPED_TRACE(mpeg);
        const std::string out = dir + "/low.mpv", dump = dir + "/reconstruction.yuv";
        std::remove(dump.c_str());
        ASSERT_EQ(encode("--type 2 --mpeg " + std::to_string(mpeg) + " --vbitrate 600000 --video '" + src +
                             "' -o '" + out + "'",
                         "QUENMARK_RECONSTRUCTION_DUMP='" + dump + "'"),
                  0)
            << log;
        EXPECT_EQ(ffmpegStrict(out), "");
        // Frame 48 is the last regular anchor; frame 49 after it ends the stream as a P picture.
        EXPECT_EQ(mpeg2decPictures(out), 50);
        const std::string check = streamcheck(out);
        EXPECT_NE(check.find(": OK"), std::string::npos) << check;
        const auto pictures = parsePictures(readFile(out));
        const std::vector<int> anchors = anchorsOf(pictures);
        const size_t frameBytes = size_t(w) * h * 3 / 2;
        const std::string reconstruction = readFile(dump), decoded = ffmpegDecode(out);
        // One dumped frame for each anchor, in the same order; this has to hold before k can
        // address both.
        ASSERT_EQ(reconstruction.size(), anchors.size() * frameBytes);
        ASSERT_EQ(decoded.size(), pictures.size() * frameBytes);
        // The limit holds however coarse the picture is, since both sides are reconstructions of
        // the same coded data. A macroblock that encoder and decoder rebuilt differently would
        // show here and be carried on by the P pictures after it.
        for (size_t k = 0; k < anchors.size(); ++k)
            EXPECT_GE(psnr(reinterpret_cast<const uint8_t*>(reconstruction.data() + k * frameBytes),
                           reinterpret_cast<const uint8_t*>(decoded.data() + size_t(anchors[k]) * frameBytes),
                           frameBytes),
                      50.0)
                << "anchor " << k;
    }
}

// Quantiser 1 on temporal noise is the costliest stream there is: every picture must fit its
// output block, and every picture announces the variable rate (vbv_delay 0xFFFF).
TEST_F(VideoCoder, FixedQuantiserOneOnNoiseFitsItsBlocks) {
    // The temporal flag draws new noise for each frame, so prediction from another picture saves
    // little and nearly all of it has to be coded again.
    const std::string src = dir + "/noise.y4m";
    capture(
        "ffmpeg -v error -y -f lavfi -i 'color=gray:size=720x480:rate=30000/1001,noise=alls=100:allf=t' "
        "-frames:v 8 -pix_fmt yuv420p '" +
        src + "'");
    for (int mpeg : {1, 2}) {
        SCOPED_TRACE(mpeg);
        const std::string out = dir + "/q1.mpv";
        ASSERT_EQ(encode("--type 2 --mpeg " + std::to_string(mpeg) + " --quant 1 --video '" + src + "' -o '" +
                         out + "'"),
                  0)
            << log;
        EXPECT_EQ(ffmpegStrict(out), "");
        EXPECT_EQ(ffprobeFrames(out), 8);
        const std::string es = readFile(out);
        ASSERT_GE(es.size(), 4u);
        EXPECT_EQ(es.substr(es.size() - 4), std::string("\0\0\1\xB7", 4));
        const auto delays = vbvDelays(es);
        // Fixes the count first, since the loop below would pass without checking anything if the
        // list were empty.
        ASSERT_EQ(delays.size(), 8u);
        for (int delay : delays)
            EXPECT_EQ(delay, 0xFFFF);  // a variable rate
    }
}

TEST_F(VideoCoder, ProgramStreamWithPatternAndToneProbes) {
    const std::string out = dir + "/av.mpg";
    // No input files are named, so the encoder supplies picture and sound itself; the probes below
    // expect 720x480 video and 48 kHz stereo.
    ASSERT_EQ(encode("--type 1 --mpeg 2 --seconds 2 -o '" + out + "'"), 0) << log;
    EXPECT_EQ(capture("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + out + "'"),
              "mpeg\n");
    // nk=0 keeps the key names, and compact output joins the fields of a stream with bars. The
    // searches below therefore depend on the order in which ffprobe prints them. start_time is not
    // tested and only appears in the failure text.
    const std::string streams = capture(
        "ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels,"
        "start_time -of compact=nk=0 '" +
        out + "'");
    EXPECT_NE(streams.find("codec_name=mpeg2video|width=720|height=480"), std::string::npos) << streams;
    EXPECT_NE(streams.find("r_frame_rate=30000/1001"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_name=mp2|sample_rate=48000|channels=2"), std::string::npos) << streams;
    EXPECT_EQ(ffmpegStrict(out), "");
}

}  // namespace
