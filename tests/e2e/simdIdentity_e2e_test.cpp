// Whole program streams through quenmark-encode must not depend on the kernels chosen: every
// case is encoded with the SIMD tables and again with QUENMARK_NOSIMD=1, and the files must be
// byte-identical. The cases cover MPEG-2 and MPEG-1, each input layout's conversion, every
// motion search, both DCT pairs in both standards, field doubling and the reduced 4x4 coder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "support/Files.h"
#include "support/Run.h"
#include "support/TempDir.h"

namespace {

using testsupport::readFile;
using testsupport::run;

class SimdIdentity : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.ok());
        // Noise on the moving pattern gives every coefficient range and motion search work to do.
        const std::string y4m = dir + "/src.y4m";
        const std::string make =
            "ffmpeg -v error -y -f lavfi -i "
            "'testsrc2=size=720x480:rate=30000/1001,noise=alls=12:allf=t' -frames:v 30 -pix_fmt yuv420p '" +
            y4m + "' && ffmpeg -v error -y -i '" + y4m + "' -f rawvideo -pix_fmt rgb24 '" + dir +
            "/src.rgb' && ffmpeg -v error -y -i '" + y4m +
            "' -vf scale=720:240 -f rawvideo -pix_fmt yuyv422 '" + dir +
            "/src.yuy2' && ffmpeg -v error -y -i '" + y4m +
            "' -vf scale=352:240 -f rawvideo -pix_fmt uyvy422 '" + dir + "/src.uyvy'";
        ASSERT_EQ(run(make).status, 0);
        for (int rate : {48000, 44100}) {
            const std::string wav = "ffmpeg -v error -y -f lavfi -i 'sine=f=440:r=" + std::to_string(rate) +
                                    ":d=1.1,aformat=channel_layouts=stereo' -c:a pcm_s16le '" + dir + "/a" +
                                    std::to_string(rate) + ".wav'";
            ASSERT_EQ(run(wav).status, 0);
        }
    }

    // Exit status of one encode into out.
    int encode(const std::string& arguments, const std::string& out, bool scalar) {
        const std::string command = std::string(scalar ? "QUENMARK_NOSIMD=1 " : "env -u QUENMARK_NOSIMD ") +
                                    QUENMARK_ENCODE + " " + arguments + " -o '" + out + "' --log '" + out +
                                    ".log' 2>'" + out + ".err'";
        return run(command).status;
    }

    // Encodes both ways and compares; also checks that the stream holds what was asked for.
    void expectIdentical(const std::string& arguments, const std::string& videoCodec) {
        const std::string simd = dir + "/simd.mpg", scalar = dir + "/scalar.mpg";
        ASSERT_EQ(encode(arguments, simd, false), 0) << readFile(simd + ".log") << readFile(simd + ".err");
        ASSERT_EQ(encode(arguments, scalar, true), 0)
            << readFile(scalar + ".log") << readFile(scalar + ".err");
        const std::string a = readFile(simd), b = readFile(scalar);
        ASSERT_GT(a.size(), 50000u);
        ASSERT_EQ(a.size(), b.size());
        size_t first = 0;
        while (first < a.size() && a[first] == b[first])
            ++first;
        EXPECT_EQ(first, a.size()) << "first differing byte at offset " << first;
        const std::string codecs =
            run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + simd + "'").output;
        EXPECT_NE(codecs.find(videoCodec), std::string::npos) << codecs;
        EXPECT_NE(codecs.find("mp2"), std::string::npos) << codecs;
    }

    testsupport::TempDir temp;
    const std::string dir = temp.path();
};

TEST_F(SimdIdentity, ProgramAndSystemStreamsMatchTheScalarKernels) {
    struct Case {
        const char* what;
        std::string arguments;
        const char* codec;
    } cases[] = {
        {"MPEG-2 from y4m, search 2",
         "--mpeg 2 --video '" + dir + "/src.y4m' --audio '" + dir + "/a48000.wav'", "mpeg2video"},
        {"MPEG-1 from RGB24, search 1, 44.1 kHz",
         "--mpeg 1 --video '" + dir + "/src.rgb' --fourcc RGB24 --size 720x480 --search 1 --audio '" + dir +
             "/a44100.wav' --abitrate 192000",
         "mpeg1video"},
        {"MPEG-2 doubled YUY2 fields, search 3",
         "--mpeg 2 --video '" + dir +
             "/src.yuy2' --fourcc YUY2 --size 720x240 --double-line --search 3 "
             "--vbitrate 6000000 --audio '" +
             dir + "/a48000.wav'",
         "mpeg2video"},
        {"MPEG-2 from UYVY, no search, second DCT pair, low rate",
         "--mpeg 2 --video '" + dir +
             "/src.uyvy' --fourcc UYVY --size 352x240 --search 0 --fdct 1 "
             "--vbitrate 1500000 --audio '" +
             dir + "/a48000.wav' --abitrate 128000",
         "mpeg2video"},
        {"MPEG-1 from y4m, second DCT pair",
         "--mpeg 1 --video '" + dir + "/src.y4m' --fdct 1 --vbitrate 3000000 --audio '" + dir +
             "/a44100.wav'",
         "mpeg1video"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectIdentical(c.arguments, c.codec);
    }
}

TEST_F(SimdIdentity, ReducedCoderMatchesTheScalarKernels) {
    const std::string arguments =
        "--mpeg 2 --dct4x4 --video '" + dir + "/src.y4m' --audio '" + dir + "/a48000.wav'";
    expectIdentical(arguments, "mpeg2video");
}

}  // namespace
