// quenmark-encode with stream type 3: the Layer II stream of raw PCM from a file, judged by
// ffprobe, ffmpeg's CRC check and mpg123. Skipped while the library lacks pipeline stages.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "encoder/audioEncoder/AudioTestSupport.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/TempDir.h"

namespace {

using testsupport::passing;
using testsupport::runAll;

// Encodes a generated tone with the command-line driver at two sampling rates and has outside
// tools judge the result. For each case the samples go to a raw file, the driver turns it into an
// MP2 file, and the stream parameters, packet sizes, second header byte and decodability are
// checked in turn. The cases reuse the same file names, so each must finish its checks before the
// next overwrites them.
TEST(AudioDriver, Type3StreamsOfRawPcm) {
    const testsupport::TempDir dir;
    struct Case {
        unsigned mpeg, rate;
        int firstByte;  // 0xFC with CRC (MPEG-2 runs), 0xFD without
    } cases[] = {{2, 48000, 0xFC}, {1, 48000, 0xFD}, {2, 44100, 0xFC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mpeg) + "/" + std::to_string(c.rate));
        // Two seconds and a bit, so that the last frame is only partly filled.
        const size_t pairs = 2 * c.rate + 333;
        const auto pcm = audiotest::tone(pairs, c.rate);
        const std::string raw = dir.file("in.raw"), mp2 = dir.file("out.mp2");
        testsupport::writeFile(raw,
                               std::string_view(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2));
        const auto result =
            runAll(std::string(QUENMARK_ENCODE) + " --type 3 --mpeg " + std::to_string(c.mpeg) +
                   " --abitrate 224000 --arate " + std::to_string(c.rate) + " --audio " + raw + " -o " + mp2 +
                   " --log " + dir.file("log.txt"));
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(runAll("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of "
                         "csv=p=0 " +
                         mp2),
                  passing("mp2," + std::to_string(c.rate) + ",2,224000\n"));
        const auto packets = runAll("ffprobe -v error -show_entries packet=size -of csv=p=0 " + mp2);
        ASSERT_EQ(packets.status, 0) << packets.output;
        std::istringstream lines(packets.output);
        std::vector<int> sizes;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) sizes.push_back(std::stoi(line));
        // A frame takes 1152 pairs of 4 bytes, 4608 in all. At 48 kHz 96333 pairs fill 83 frames
        // and start an 84th.
        ASSERT_EQ(sizes.size(), pairs * 4 / 4608 + 1);
        for (size_t n = 0; n < sizes.size(); ++n) {
            const size_t k = n % 49;
            // 224000 * 144 / 48000 is exactly 672 bytes. At 44100 it is 731 and 21/49, so 21
            // frames in 49 get an extra byte: k = 0 gives 731, k = 2 gives 732.
            const int expected = c.rate == 48000 ? 672 : (21 * (k + 1) / 49 > 21 * k / 49 ? 732 : 731);
            ASSERT_EQ(sizes[n], expected) << n;
        }
        std::ifstream in(mp2, std::ios::binary);
        char head[2] = {};
        in.read(head, 2);
        // The cast is needed because char may be signed, and 0xFC would then compare as a negative
        // number.
        EXPECT_EQ(static_cast<uint8_t>(head[1]), c.firstByte);
        EXPECT_EQ(runAll("ffmpeg -v error -err_detect crccheck+explode -i " + mp2 + " -f null -"), passing());
        EXPECT_EQ(runAll("mpg123 -q -t " + mp2), passing());
    }
}

}  // namespace
