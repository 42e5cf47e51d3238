// The Layer II elementary stream of the audio chain, judged by outside tools: ffprobe reads its
// parameters and packet sizes, ffmpeg checks every CRC, mpg123 decodes it, and the decoded
// signal matches the source.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoder/audioEncoder/AudioTestSupport.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/TempDir.h"

namespace {

// Standard output and standard error together.
const auto run = testsupport::runAll;

// Gives the tests a temporary folder and helpers that put a stream into it and ask ffprobe for its
// packet sizes. The folder belongs to the fixture, so the files last until the test's checks are
// over.
class AudioE2E : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return dir_.file(name); }

    // Returns the full path, ready to be put into a tool's command line.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        testsupport::writeFile(path(name), bytes);
        return path(name);
    }

    // Reads one number per line; a last line without a newline is still taken, since substr stops
    // at the end of the text. The output includes standard error, so a message from ffprobe would
    // reach stoi and throw instead of being skipped.
    std::vector<int> packetSizes(const std::string& file) const {
        const auto r =
            run("ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 " + file);
        std::vector<int> sizes;
        size_t at = 0;
        while (at < r.output.size()) {
            const size_t end = r.output.find('\n', at);
            const std::string line = r.output.substr(at, end - at);
            if (!line.empty()) sizes.push_back(std::stoi(line));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return sizes;
    }

    testsupport::TempDir dir_;
};

TEST_F(AudioE2E, Stream224kAt48kWithCrc) {
    const size_t pairs = 48000 * 3 + 123;  // 3 s and a partial frame
    const auto pcm = audiotest::tone(pairs, 48000.0, 1000.0, 16000.0);
    // Index 11 is 224 kbit/s and sampling index 1 is 48 kHz. The third argument is the header's
    // protection bit, where 0 means that a CRC is present.
    const auto r = audiotest::runChain(11, 1, 0, pcm, 4000);
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.sinkState, STATE_FINISHED);
    const std::string mp2 = write("a.mp2", r.stream());

    const auto probe =
        run("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate "
            "-of default=noprint_wrappers=1 " +
            mp2);
    EXPECT_EQ(probe.status, 0);
    EXPECT_NE(probe.output.find("codec_name=mp2"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("sample_rate=48000"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("channels=2"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("bit_rate=224000"), std::string::npos) << probe.output;

    // The reordering gives floor(bytes / 4608) frames and one zero-padded frame.
    const auto sizes = packetSizes(mp2);
    // 144123 pairs fill 125 frames exactly and leave 123 pairs for frame 126.
    EXPECT_EQ(sizes.size(), pairs * 4 / 4608 + 1);
    for (int s : sizes)
        ASSERT_EQ(s, 672);

    const auto crc = run("ffmpeg -v error -err_detect crccheck+explode -i " + mp2 + " -f null -");
    EXPECT_EQ(crc.status, 0);
    EXPECT_EQ(crc.output, "");
    const auto mpg = run("mpg123 -q -t " + mp2);
    EXPECT_EQ(mpg.status, 0) << mpg.output;
    // The missing first letter lets the search match both "Error" and "error".
    EXPECT_EQ(mpg.output.find("rror"), std::string::npos) << mpg.output;

    // Decoded and aligned by the filter bank delay of 481 samples, the tone comes back clean.
    const std::string raw = path("a.raw");
    ASSERT_EQ(run("ffmpeg -v error -y -i " + mp2 + " -f s16le " + raw).status, 0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<int16_t> decoded((std::filesystem::file_size(raw)) / 2);
    in.read(reinterpret_cast<char*>(decoded.data()), static_cast<std::streamsize>(decoded.size() * 2));
    // Keeps the loop below within bounds: its highest index, delay included, stays 1038 samples
    // below the end of the source, and the decoded signal is at least that long.
    ASSERT_GE(decoded.size(), pcm.size());
    double signal = 0, noise = 0;
    // The first 4800 pairs, 0.1 s, and the last 1000 are left out, so the edges of the signal do
    // not count as noise. Indices are doubled because left and right samples alternate; a shift of
    // 2 * 481 keeps the sides matched.
    for (size_t i = 2 * 4800; i < 2 * (pairs - 1000); ++i) {
        const double d = decoded[i + 2 * 481] - pcm[i];
        signal += double(pcm[i]) * pcm[i];
        noise += d * d;
    }
    // 60 dB means that the error carries less than a millionth of the tone's power.
    EXPECT_GT(10 * std::log10(signal / noise), 60.0);
}

TEST_F(AudioE2E, PaddingCycleAt44100) {
    // Two full padding cycles of 49 frames. The input ends exactly on a frame boundary, yet one
    // more frame is expected, 99 in all.
    const size_t frames = 98;
    const auto pcm = audiotest::noise(frames * 1152, 3, 8000);
    // With and without the CRC the frame sizes must be the same, as the CRC takes its two bytes
    // from within the frame.
    for (int protection : {0, 1}) {
        const auto r = audiotest::runChain(11, 0, protection, pcm, 4608);
        ASSERT_TRUE(r.started);
        const std::string mp2 = write("b.mp2", r.stream());
        const auto sizes = packetSizes(mp2);
        ASSERT_EQ(sizes.size(), frames + 1);
        // Frame n is padded when floor(21 (n mod 49 + 1) / 49) rises.
        for (size_t n = 0; n < sizes.size(); ++n) {
            // For k = 1 the quotients are 42/49 = 0 and 21/49 = 0, so no padding; for k = 2 they
            // are 1 and 0, so one extra byte.
            const size_t k = n % 49;
            const int padded = 21 * (k + 1) / 49 > 21 * k / 49 ? 1 : 0;
            EXPECT_EQ(sizes[n], 731 + padded) << n;
        }
        const auto probe =
            run("ffprobe -v error -show_entries stream=sample_rate,bit_rate -of csv=p=0 " + mp2);
        EXPECT_NE(probe.output.find("44100,224000"), std::string::npos) << probe.output;
        const auto crc = run("ffmpeg -v error -err_detect crccheck+explode -i " + mp2 + " -f null -");
        EXPECT_EQ(crc.output, "");
        EXPECT_EQ(run("mpg123 -q -t " + mp2).status, 0);
    }
}

TEST_F(AudioE2E, EveryStereoRateAndFrequencyDecodes) {
    const auto pcm = audiotest::noise(20 * 1152, 9, 6000);
    for (int samplingIndex = 0; samplingIndex < 3; ++samplingIndex) {
        // Indices 1, 2, 3 and 5, which are 32, 48, 56 and 80 kbit/s, are left out because Layer II
        // allows them for mono only.
        for (int bitrateIndex : {4, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
            const auto r = audiotest::runChain(bitrateIndex, samplingIndex, 0, pcm, 8192);
            ASSERT_TRUE(r.started);
            write("c_" + std::to_string(bitrateIndex) + "_" + std::to_string(samplingIndex) + ".mp2",
                  r.stream());
        }
    }
    // The judges run side by side; each prints only what went wrong.
    const auto check = run("cd " + dir_.path() +
                           " && for f in c_*.mp2; do ("
                           "o=$(ffmpeg -v error -err_detect crccheck+explode -i $f -f null - 2>&1); "
                           "[ -z \"$o\" ] || echo \"$f: $o\"; "
                           "mpg123 -q -t $f >/dev/null 2>&1 || echo \"$f: mpg123 failed\") & done; wait");
    EXPECT_EQ(check.output, "");
    // Ten rates at three frequencies. The count shows that no stream was missing from the loop
    // above, which would not report an absent file.
    EXPECT_EQ(run("ls " + dir_.path() + " | grep -c '^c_'").output, "30\n");
}

}  // namespace
