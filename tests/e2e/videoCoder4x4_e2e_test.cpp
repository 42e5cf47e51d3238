// The reduced 4x4 coder end to end through quenmark-encode (--dct4x4): a w x h input becomes a
// 2w x 2h MPEG-2 stream that ffmpeg, libmpeg2's mpeg2dec and the stream checker accept, with
// levels only in the 4x4 corner, zero vectors, exact flat areas, and a drift between the
// decoders' full-size output and the encoder's half-size reconstruction that stays bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "StreamCheck.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/Streams.h"
#include "support/TempDir.h"

namespace {

using testsupport::capture;
using testsupport::parsePictures;
using testsupport::pgmFramesAsI420;
using testsupport::psnr;
using testsupport::readFile;
using testsupport::run;
using testsupport::writeFile;

constexpr int kCorner[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24};

// One I420 frame of W x H averaged over 2x2 boxes (rounded) to W/2 x H/2.
std::string boxDown(const std::string& frame, int W, int H) {
    std::string out;
    out.reserve(frame.size() / 4);
    const auto plane = [&](size_t offset, int pw, int ph) {
        for (int y = 0; y < ph; y += 2)
            for (int x = 0; x < pw; x += 2) {
                const auto at = [&](int i, int j) {
                    return int(uint8_t(frame[offset + size_t(y + j) * pw + x + i]));
                };
                out.push_back(char((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4));
            }
    };
    plane(0, W, H);
    plane(size_t(W) * H, W / 2, H / 2);
    plane(size_t(W) * H * 5 / 4, W / 2, H / 2);
    return out;
}

// One I420 frame of w x h with every sample repeated into a 2x2 box.
std::string boxUp(const std::string& frame, int w, int h) {
    std::string out;
    const auto plane = [&](size_t offset, int pw, int ph) {
        for (int y = 0; y < 2 * ph; ++y)
            for (int x = 0; x < 2 * pw; ++x)
                out.push_back(frame[offset + size_t(y / 2) * pw + x / 2]);
    };
    plane(0, w, h);
    plane(size_t(w) * h, w / 2, h / 2);
    plane(size_t(w) * h * 5 / 4, w / 2, h / 2);
    return out;
}

class VideoCoder4x4 : public ::testing::Test {
  protected:
    std::string source(int w, int h, int n) {
        const std::string path = dir + "/src_" + std::to_string(w) + "x" + std::to_string(h) + ".yuv";
        capture("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
                std::to_string(h) + ":rate=30000/1001 -frames:v " + std::to_string(n) +
                " -f rawvideo -pix_fmt yuv420p '" + path + "'");
        return path;
    }
    int encode(const std::string& arguments, const std::string& environment = "") {
        const std::string command = environment + " " + QUENMARK_ENCODE + " --dct4x4 " + arguments +
                                    " --log '" + dir + "/log.txt' 2>'" + dir + "/stderr.txt'";
        const int status = run(command).status;
        log = readFile(dir + "/log.txt") + readFile(dir + "/stderr.txt");
        return status;
    }
    static std::string ffmpegDecode(const std::string& file) {
        return capture("ffmpeg -v error -threads 1 -i '" + file +
                       "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
    }
    // What ffmpeg complains of; its exit status is part of the complaint.
    static std::string ffmpegStrict(const std::string& file) {
        const auto r = run(
            "ffmpeg -v error -threads 1 -err_detect crccheck+buffer+explode+careful+compliant -xerror -i '" +
            file + "' -f null - 2>&1");
        return r.ok() ? r.output : r.output + "(exit status " + std::to_string(r.status) + ")";
    }
    static std::vector<std::string> libmpeg2Decode(const std::string& file, int W, int H) {
        return pgmFramesAsI420(capture("mpeg2dec -o pgmpipe '" + file + "' 2>/dev/null"), W, H);
    }
    static StreamReport check(const std::string& file) {
        const std::string data = readFile(file);
        return checkStream(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    }

    testsupport::TempDir temp;
    const std::string dir = temp.path();
    std::string log;
};

TEST_F(VideoCoder4x4, StreamsOfEveryInputSizePassTheJudgesAtDoubleSize) {
    struct Case {
        int w, h;
        unsigned rate;
        int type;  // 2 video elementary stream, 1 program stream with audio
    } cases[] = {
        {360, 240, 4000000, 2}, {320, 240, 2000000, 2}, {200, 120, 1000000, 2},
        {360, 240, 1500000, 2}, {360, 240, 4000000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.rate << " type " << c.type);
        const int W = 2 * c.w, H = 2 * c.h;
        const std::string src = source(c.w, c.h, 32);
        const std::string out = dir + (c.type == 2 ? "/out.m2v" : "/out.mpg");
        std::string audio;
        if (c.type == 1) {
            audio = dir + "/tone.wav";
            capture(
                "ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=48000 -ac 2 -t 1.1 "
                "-c:a pcm_s16le '" +
                audio + "'");
            audio = " --audio '" + audio + "'";
        }
        ASSERT_EQ(encode("--type " + std::to_string(c.type) + " --mpeg 2 --size " + std::to_string(c.w) +
                         "x" + std::to_string(c.h) + " --vbitrate " + std::to_string(c.rate) + " --video '" +
                         src + "'" + audio + " -o '" + out + "'"),
                  0)
            << log;
        EXPECT_EQ(ffmpegStrict(out), "");
        const std::string probed =
            capture("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                    out + "'");
        EXPECT_EQ(probed.rfind(std::to_string(W) + "," + std::to_string(H), 0), 0u) << probed;
        // 32 frames: frame 30 opens the third GOP, frame 31 ends the stream as a P picture.
        EXPECT_EQ(libmpeg2Decode(out, W, H).size(), 32u);
        EXPECT_EQ(ffmpegDecode(out).size(), 32 * size_t(W) * H * 3 / 2);

        const StreamReport report = check(out);
        EXPECT_TRUE(report.ok()) << formatReport(report, false);
        EXPECT_EQ(report.width, unsigned(W));
        EXPECT_EQ(report.height, unsigned(H));
        ASSERT_EQ(report.pictures.size(), 32u);
        const int macroblocks = (c.w / 8) * (c.h / 8);
        for (const PictureReport& p : report.pictures) {
            EXPECT_EQ(p.codedMacroblocks + p.skippedMacroblocks, macroblocks);
            EXPECT_EQ(p.slices, c.h / 8);
            // Zero vectors only: every direction in use has the smallest f_code.
            for (int s = 0; s < 2; ++s)
                if (p.type == 3 || (p.type == 2 && s == 0)) {
                    EXPECT_EQ(p.fCode[s][0], 1);
                    EXPECT_EQ(p.fCode[s][1], 1);
                }
        }
        uint64_t inside = 0, outside = 0;
        for (int position = 0; position < 64; ++position) {
            const bool corner =
                std::find(std::begin(kCorner), std::end(kCorner), position) != std::end(kCorner);
            (corner ? inside : outside) += report.levelsAtScanPosition[position];
        }
        EXPECT_EQ(outside, 0u);
        EXPECT_GT(inside, 0u);
        if (c.type == 2) {
            const std::string es = readFile(out);
            EXPECT_EQ(es.substr(es.size() - 4), std::string("\0\0\1\xB7", 4));
            // The scalar kernels give the same stream.
            const std::string scalar = dir + "/scalar.m2v";
            ASSERT_EQ(encode("--type 2 --mpeg 2 --size " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                                 " --vbitrate " + std::to_string(c.rate) + " --video '" + src + "' -o '" +
                                 scalar + "'",
                             "QUENMARK_NOSIMD=1"),
                      0)
                << log;
            EXPECT_TRUE(readFile(scalar) == es);
        }
    }
}

TEST_F(VideoCoder4x4, FlatAreasReconstructAndDecodeExactly) {
    const int w = 200, h = 120, frames = 16;
    // A still picture of flat 8x8 areas (flat 4x4 chroma areas), the extremes 0 and 255 among them.
    std::string frame(size_t(w) * h * 3 / 2, '\0');
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; x += 8) {
            const uint32_t pick = next() % 6;
            const char l = char(pick == 0 ? 0 : pick == 1 ? 255 : next());
            const char u = char(next()), v = char(next());
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i)
                    frame[size_t(y + j) * w + x + i] = l;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    frame[size_t(w) * h + size_t(y / 2 + j) * (w / 2) + x / 2 + i] = u;
                    frame[size_t(w) * h * 5 / 4 + size_t(y / 2 + j) * (w / 2) + x / 2 + i] = v;
                }
        }
    std::string all;
    for (int k = 0; k < frames; ++k)
        all += frame;
    const std::string src = dir + "/flat.yuv", out = dir + "/flat.m2v", dump = dir + "/rec.yuv";
    writeFile(src, all);
    ASSERT_EQ(encode("--type 2 --size 200x120 --vbitrate 4000000 --video '" + src + "' -o '" + out + "'",
                     "QUENMARK_RECONSTRUCTION_DUMP='" + dump + "'"),
              0)
        << log;
    const std::string reconstruction = readFile(dump);
    ASSERT_GT(reconstruction.size(), 0u);
    ASSERT_EQ(reconstruction.size() % frame.size(), 0u);
    for (size_t k = 0; k < reconstruction.size() / frame.size(); ++k)
        EXPECT_TRUE(reconstruction.substr(k * frame.size(), frame.size()) == frame) << "anchor " << k;
    const std::string expected = boxUp(frame, w, h);
    const std::string decoded = ffmpegDecode(out);
    const auto libmpeg2 = libmpeg2Decode(out, 2 * w, 2 * h);
    // Frame 15 opens the second GOP: every frame is coded.
    ASSERT_EQ(decoded.size(), size_t(frames) * expected.size());
    ASSERT_EQ(libmpeg2.size(), size_t(frames));
    for (int k = 0; k < frames; ++k) {
        EXPECT_TRUE(decoded.substr(size_t(k) * expected.size(), expected.size()) == expected)
            << "ffmpeg " << k;
        EXPECT_TRUE(libmpeg2[size_t(k)] == expected) << "libmpeg2 " << k;
    }
}

TEST_F(VideoCoder4x4, DummiesCoverTheDoubledGridAndRepeatTheirAnchor) {
    const std::string src = source(360, 240, 30), out = dir + "/gaps.m2v";
    // Frames 10..12 never arrive: each becomes a dummy B picture repeating an anchor.
    ASSERT_EQ(encode("--type 2 --size 360x240 --frames 0-9,13-29 --vbitrate 1500000 --video '" + src +
                     "' -o '" + out + "'"),
              0)
        << log;
    EXPECT_EQ(ffmpegStrict(out), "");
    EXPECT_EQ(libmpeg2Decode(out, 720, 480).size(), 30u);
    const StreamReport report = check(out);
    EXPECT_TRUE(report.ok()) << formatReport(report, false);
    ASSERT_EQ(report.pictures.size(), 30u);
    for (const PictureReport& p : report.pictures)
        EXPECT_EQ(p.codedMacroblocks + p.skippedMacroblocks, 45 * 30);
    const auto sums =
        testsupport::frameMd5s(capture("ffmpeg -v error -i '" + out + "' -f framemd5 - 2>/dev/null"));
    ASSERT_EQ(sums.size(), 30u);
    int repeats = 0;
    for (size_t i = 1; i < sums.size(); ++i)
        repeats += sums[i] == sums[i - 1];
    EXPECT_EQ(repeats, 3);
}

// At a low rate with noisy input the rate control runs at its floors, where it asks for no AC
// levels at all; the 4x4 quantisers must follow or the buffer runs dry.
TEST_F(VideoCoder4x4, NoisyInputAtALowRateKeepsTheBuffer) {
    const std::string src = dir + "/noisy.y4m", out = dir + "/noisy.m2v";
    capture(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=360x240:rate=30000/1001,noise=alls=20:allf=t "
        "-frames:v 60 -pix_fmt yuv420p '" +
        src + "'");
    ASSERT_EQ(encode("--type 2 --vbitrate 600000 --video '" + src + "' -o '" + out + "'"), 0) << log;
    EXPECT_EQ(ffmpegStrict(out), "");
    const StreamReport report = check(out);
    EXPECT_TRUE(report.ok()) << formatReport(report, false);
    EXPECT_EQ(report.pictures.size(), 60u);
}

// The decoders run the 8x8 inverse with mismatch control at full size, the encoder the 4x4
// inverse at half size: the two differ a little on every coded block, and P pictures carry the
// difference on until the next I picture. Measured per anchor along three GOPs.
TEST_F(VideoCoder4x4, DriftAgainstTheReconstructionStaysBoundedAlongTheGop) {
    const int w = 360, h = 240, W = 2 * w, H = 2 * h;
    const size_t frameBytes = size_t(w) * h * 3 / 2, fullBytes = size_t(W) * H * 3 / 2;
    const std::string src = source(w, h, 47);
    const std::string original = readFile(src);
    for (unsigned rate : {1500000u, 6000000u}) {
        SCOPED_TRACE(rate);
        const std::string out = dir + "/drift.m2v", dump = dir + "/rec.yuv";
        ASSERT_EQ(encode("--type 2 --size 360x240 --vbitrate " + std::to_string(rate) + " --video '" + src +
                             "' -o '" + out + "'",
                         "QUENMARK_RECONSTRUCTION_DUMP='" + dump + "'"),
                  0)
            << log;
        const auto pictures = parsePictures(readFile(out));
        const std::string reconstruction = readFile(dump);
        const std::string ff = ffmpegDecode(out);
        const auto lm = libmpeg2Decode(out, W, H);
        ASSERT_EQ(ff.size(), pictures.size() * fullBytes);
        ASSERT_EQ(lm.size(), pictures.size());
        std::printf(
            "%u bit/s: anchor (display) drift PSNR ffmpeg / libmpeg2, reconstruction against the source\n",
            rate);
        size_t k = 0;
        double gopWorst = 99, worst = 99, firstI = 0, gopI = 0;
        for (const auto& p : pictures) {
            if (p.type != 1 && p.type != 2) continue;
            ASSERT_GE(reconstruction.size(), (k + 1) * frameBytes);
            const std::string mine = reconstruction.substr(k * frameBytes, frameBytes);
            const double a = psnr(mine, boxDown(ff.substr(size_t(p.display) * fullBytes, fullBytes), W, H));
            const double b = psnr(mine, boxDown(lm[size_t(p.display)], W, H));
            const double q = psnr(mine, original.substr(size_t(p.display) * frameBytes, frameBytes));
            if (p.type == 1) {
                if (k > 0) std::printf("  GOP worst %.2f dB\n", gopWorst);
                gopWorst = 99;
                gopI = std::min(a, b);
                if (k == 0) firstI = gopI;
                // Every I picture starts afresh, as good as the first.
                EXPECT_GE(gopI, firstI - 1.0) << "I picture at display " << p.display;
            } else {
                // The P pictures add to what their I picture left, but only a little.
                EXPECT_GE(std::min(a, b), gopI - 3.0) << "P picture at display " << p.display;
            }
            std::printf("  %c %2d  %.2f / %.2f dB   (%.2f dB)\n", p.type == 1 ? 'I' : 'P', p.display, a, b,
                        q);
            gopWorst = std::min({gopWorst, a, b});
            worst = std::min(worst, gopWorst);
            EXPECT_GE(a, 40.0) << "display " << p.display;
            EXPECT_GE(b, 40.0) << "display " << p.display;
            ++k;
        }
        std::printf("  GOP worst %.2f dB; overall worst %.2f dB\n", gopWorst, worst);
        EXPECT_EQ(reconstruction.size(), k * frameBytes);
    }
}

}  // namespace
