// The video input conversions against ffmpeg's on the same source pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CInputVideo/CInputVideo.h"
#include "CInputVideo/convertFrame.h"
#include "encoder/CInputVideo/CollectorStage.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/TempDir.h"

using namespace quenmark;

namespace {

using Bytes = std::vector<uint8_t>;
// The ffmpeg commands spell this size out as 352x240, so both have to change together.
constexpr uint32_t W = 352, H = 240;

// ffmpeg writes the source pictures and the references into a fresh folder for each test, and
// ours() gives the result to hold against them. If SetUp fails fatally, the test body is not run.
class InputVideoE2E : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        // Two sources: a detailed fractal and a moving test card with gradients and text.
        ASSERT_EQ(ffmpeg("-f lavfi -i mandelbrot=s=352x240 -frames:v 1 -pix_fmt rgb24 -f rawvideo " +
                         path("a.rgb")),
                  0);
        ASSERT_EQ(
            ffmpeg("-f lavfi -i testsrc2=s=352x240 -frames:v 1 -pix_fmt rgb24 -f rawvideo " + path("b.rgb")),
            0);
    }
    std::string path(const std::string& name) const { return dir.file(name); }
    // Gives the exit status, 0 for success. With -y an existing file is overwritten, which lets
    // the loops use the same names again.
    static int ffmpeg(const std::string& args) {
        return testsupport::run("ffmpeg -nostdin -v error -y " + args).status;
    }
    // Converts a raw rgb24 source of ours into another raw format with ffmpeg.
    void convert(const std::string& from, const std::string& to, const std::string& pixFmt,
                 const std::string& filter = "") {
        // The filter sees the picture before the final change to pixFmt. A filter that needs
        // another layout has to ask for it itself, as the YV12 case does with format=yuv420p ahead
        // of shuffleplanes.
        ASSERT_EQ(ffmpeg("-f rawvideo -pix_fmt rgb24 -s 352x240 -i " + path(from) +
                         (filter.empty() ? "" : " -vf " + filter) + " -pix_fmt " + pixFmt + " -f rawvideo " +
                         path(to)),
                  0);
    }
    static Bytes read(const std::string& file) { return testsupport::readBytes(file); }
    static void write(const std::string& file, const Bytes& bytes) { testsupport::writeFile(file, bytes); }

    // Our picture of one pushed frame, as raw yuv420p (Y, U, V).
    static Bytes ours(uint32_t fourcc, const Bytes& frame) {
        // Catches message boxes from here on, so that the check below can demand that the
        // conversion raised none.
        platform::MessageRecorder boxes;
        CollectorStage collector(true);
        CInputVideo input;
        // The collector is linked and started before the input stage, so it is ready when the
        // first picture arrives.
        input.SetNextStage(&collector, 0);
        EXPECT_EQ(collector.StartLoop(), 1u);
        EXPECT_EQ(input.SetConfiguration(W, H, fourcc, 16), 1u);
        EXPECT_EQ(input.StartLoop(), 1u);
        // PushInputData takes a pointer to writable data and the frame is const. The copy lives
        // until the function returns, well after the collector has seen the end.
        Bytes copy = frame;
        input.PushInputData(copy.data(), static_cast<uint32_t>(copy.size()), 0);
        // A null block of length 0 marks the end of the input; waitEnded below waits for that end
        // to reach the collector.
        input.PushInputData(nullptr, 0, 0);
        EXPECT_TRUE(collector.waitEnded());
        EXPECT_TRUE(boxes.texts().empty());
        const auto blocks = collector.blocks();
        // One frame in must give one picture out. Otherwise the empty result fails the caller's
        // size check or its cmp.
        if (blocks.size() != 1) return {};
        const YuvPicture* p = blocks[0]->picture();
        // The planes are put together in the order of ffmpeg's yuv420p: 84480 bytes of Y, then
        // 21120 each of U and V, 126720 in all.
        Bytes out(p->luma(), p->luma() + p->lumaSize);
        out.insert(out.end(), p->u(), p->u() + p->chromaSize);
        out.insert(out.end(), p->v(), p->v() + p->chromaSize);
        return out;
    }

    testsupport::TempDir dir;
};

TEST_F(InputVideoE2E, PlanarPicturesAreIdenticalToFfmpegs) {
    for (const char* source : {"a.rgb", "b.rgb"}) {
        SCOPED_TRACE(source);
        convert(source, "ref.yuv", "yuv420p");
        convert(source, "yv12.yuv", "yuv420p", "format=yuv420p,shuffleplanes=0:2:1");  // Y, V, U
        // All three codes are held against the same ref.yuv. The YV12 frame has its chroma planes
        // exchanged, so it matches only if the stage puts U and V back in order.
        for (uint32_t fourcc : {FOURCC_I420, FOURCC_IYUV, FOURCC_YV12}) {
            const Bytes frame = read(path(fourcc == FOURCC_YV12 ? "yv12.yuv" : "ref.yuv"));
            ASSERT_EQ(frame.size(), W * H * 3 / 2);
            write(path("ours.yuv"), ours(fourcc, frame));
            // cmp -s prints nothing and returns 0 only for files equal in content and length.
            EXPECT_EQ(testsupport::run("cmp -s " + path("ours.yuv") + " " + path("ref.yuv")).status, 0);
        }
    }
}

// At 352x240 every packed line is kept: the Y plane is ffmpeg's to the byte.
TEST_F(InputVideoE2E, PackedLumaIsIdenticalToFfmpegs) {
    for (const char* source : {"a.rgb", "b.rgb"}) {
        SCOPED_TRACE(source);
        convert(source, "ref.yuv", "yuv420p");
        const Bytes ref = read(path("ref.yuv"));
        for (uint32_t fourcc : {FOURCC_YUY2, FOURCC_UYVY}) {
            convert(source, "packed.raw", fourcc == FOURCC_YUY2 ? "yuyv422" : "uyvy422");
            const Bytes frame = read(path("packed.raw"));
            // Packed 4:2:2 takes two bytes per pixel, here 168960 for the frame.
            ASSERT_EQ(frame.size(), 2 * W * H);
            // ffmpeg's own Y plane of the packed frame, so that only our conversion is judged.
            ASSERT_EQ(ffmpeg(std::string("-f rawvideo -pix_fmt ") +
                             (fourcc == FOURCC_YUY2 ? "yuyv422" : "uyvy422") + " -s 352x240 -i " +
                             path("packed.raw") + " -pix_fmt yuv420p -f rawvideo " + path("packed_ref.yuv")),
                      0);
            const Bytes packedRef = read(path("packed_ref.yuv"));
            const Bytes got = ours(fourcc, frame);
            ASSERT_EQ(got.size(), W * H * 3 / 2);
            // Stops after the first W * H bytes, the Y plane; the chroma planes are not compared
            // here.
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + W * H, packedRef.begin()));
        }
    }
}

// Peak signal-to-noise ratio in dB over the Y plane, which must come first in both buffers and be
// complete. An error of 1 in every pixel gives a mean square of 1 and 48.1 dB, an error of 2 gives
// 42.1 dB.
double lumaPsnr(const Bytes& a, const Bytes& b) {
    double sum = 0;
    for (size_t i = 0; i < W * H; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    // Equal planes would divide by zero, so they get the fixed figure 99.
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / (W * H)));
}

// RGB frames are pushed bottom-up, as 24 and 32 bits per pixel.
TEST_F(InputVideoE2E, RgbLumaMatchesFfmpegsBt601) {
    for (const char* source : {"a.rgb", "b.rgb"}) {
        SCOPED_TRACE(source);
        convert(source, "ref.yuv", "yuv420p");
        const Bytes ref = read(path("ref.yuv"));
        for (const char* pixFmt : {"bgr24", "bgra"}) {
            SCOPED_TRACE(pixFmt);
            // Only the pushed frame is flipped, not the reference, so the stage has to turn the
            // picture upright to match.
            convert(source, "rgb.raw", pixFmt, "vflip");
            // Both depths go in under the same code and configuration. What differs is the data
            // and its length: 253440 bytes at 24 bits, 337920 at 32.
            const Bytes got = ours(FOURCC_RGB, read(path("rgb.raw")));
            ASSERT_EQ(got.size(), W * H * 3 / 2);
            const double psnr = lumaPsnr(got, ref);
            // 45 dB allows a mean square error of about 2, room for rounding but not for another
            // colour matrix or range.
            EXPECT_GE(psnr, 45.0);
            // Keeps the measured figure in the test report, under a key such as
            // "a.rgb_bgr24_psnr", even when the check passes.
            RecordProperty(std::string(source) + "_" + pixFmt + "_psnr", std::to_string(psnr));
        }
    }
}

}  // namespace
