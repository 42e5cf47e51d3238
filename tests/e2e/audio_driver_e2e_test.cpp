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

namespace {

using testsupport::captureAll;

namespace fs = std::filesystem;

TEST(AudioDriver, Type3StreamsOfRawPcm) {
    const fs::path dir = fs::temp_directory_path() / ("audio_driver_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        unsigned mpeg, rate;
        int firstByte;  // 0xFC with CRC (MPEG-2 runs), 0xFD without
    } cases[] = {{2, 48000, 0xFC}, {1, 48000, 0xFD}, {2, 44100, 0xFC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mpeg) + "/" + std::to_string(c.rate));
        const size_t pairs = 2 * c.rate + 333;
        const auto pcm = audiotest::tone(pairs, c.rate);
        const std::string raw = (dir / "in.raw").string(), mp2 = (dir / "out.mp2").string();
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
        const std::string result =
            captureAll(std::string(QUENMARK_ENCODE) + " --type 3 --mpeg " + std::to_string(c.mpeg) +
                       " --abitrate 224000 --arate " + std::to_string(c.rate) + " --audio " + raw + " -o " +
                       mp2 + " --log " + (dir / "log.txt").string() + " && echo ok");
        ASSERT_NE(result.find("ok\n"), std::string::npos) << result;
        EXPECT_EQ(
            captureAll("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of "
                       "csv=p=0 " +
                       mp2),
            "mp2," + std::to_string(c.rate) + ",2,224000\n");
        std::istringstream lines(captureAll("ffprobe -v error -show_entries packet=size -of csv=p=0 " + mp2));
        std::vector<int> sizes;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) sizes.push_back(std::stoi(line));
        ASSERT_EQ(sizes.size(), pairs * 4 / 4608 + 1);
        for (size_t n = 0; n < sizes.size(); ++n) {
            const size_t k = n % 49;
            const int expected = c.rate == 48000 ? 672 : (21 * (k + 1) / 49 > 21 * k / 49 ? 732 : 731);
            ASSERT_EQ(sizes[n], expected) << n;
        }
        std::ifstream in(mp2, std::ios::binary);
        char head[2] = {};
        in.read(head, 2);
        EXPECT_EQ(static_cast<uint8_t>(head[1]), c.firstByte);
        EXPECT_EQ(captureAll("ffmpeg -v error -err_detect crccheck+explode -i " + mp2 + " -f null -"), "");
        EXPECT_EQ(captureAll("mpg123 -q -t " + mp2 + " && echo ok"), "ok\n");
    }
    fs::remove_all(dir);
}

}  // namespace
