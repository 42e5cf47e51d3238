// Twenty seconds of time-shift recording of antenna channel 4 at 4000 kbit/s: the file grows at
// every look a separate reader takes, and the finished file is judged by the outside decoders, the
// band of its pictures and the bilingual sound's sides.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <thread>

#include "AudioAnalysis.h"
#include "RecordRig.h"
#include "support/Files.h"
#include "support/Run.h"

namespace holdspooltest {
namespace {

using namespace std::chrono_literals;

using TimeShiftRecording = RecordTest;

// The size a reader of its own sees: the file opened afresh each time.
int64_t sizeSeenByAReader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    struct stat st {};
    const int64_t size = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    ::close(fd);
    return size;
}

// The frequency with the strongest level on `side` within `hz` +- 10 Hz.
double peakNear(const std::vector<int16_t>& pcm, int side, double hz) {
    double best = hz, level = -1000;
    for (double f = hz - 10; f <= hz + 10; f += 0.25)
        if (const double l = testsupport::ToneLevelDb(pcm, side, f); l > level) {
            level = l;
            best = f;
        }
    return best;
}

TEST_F(TimeShiftRecording, TwentySecondsGrowWhileRecordingAndDecodeCleanly) {
    ASSERT_EQ(handle.nChannel, 4);
    ASSERT_EQ(init(4000, 2), TVAPI_OK);
    ASSERT_EQ(StartTimeShiftRecord(&handle), TVAPI_OK);
    std::vector<int64_t> sizes;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(500ms);
        sizes.push_back(sizeSeenByAReader(file));
    }
    ASSERT_EQ(StopTimeShiftRecord(&handle), TVAPI_OK);
    ASSERT_EQ(CloseTimeShiftRecord(&handle, 0, 2), TVAPI_OK);

    // After the first second every look sees more than the one before.
    for (size_t i = 2; i < sizes.size(); ++i)
        EXPECT_GT(sizes[i], sizes[i - 1]) << "sample " << i << " at " << (i + 1) * 0.5 << " s";
    const int64_t final = sizeSeenByAReader(file);
    EXPECT_GE(final, sizes.back());
    // 4000 kbit/s and 224 kbit/s of sound for about 20 s.
    EXPECT_GT(final, 8'000'000);

    const testsupport::ToolRun strict =
        testsupport::run("ffmpeg -nostdin -v error -xerror -i '" + file + "' -f null -");
    EXPECT_TRUE(strict.ok()) << strict;
    EXPECT_EQ(strict.output, "");
    const testsupport::ToolRun md5 = testsupport::run("mpeg2dec -s -o md5 '" + file + "' 2>/dev/null");
    EXPECT_TRUE(md5.ok()) << md5.status;
    EXPECT_GE(std::count(md5.output.begin(), md5.output.end(), '\n'), 550) << "pictures mpeg2dec decoded";

    const std::string probe = testsupport::capture(
        "ffprobe -v error -show_entries stream=codec_name,width,height,sample_rate,channels -of default=nw=1 "
        "'" +
        file + "'");
    for (const char* expected : {"codec_name=mpeg2video", "width=352", "height=240", "codec_name=mp2",
                                 "sample_rate=48000", "channels=2"})
        EXPECT_NE(probe.find(expected), std::string::npos) << expected << " in\n" << probe;

    // Every picture shows antenna channel 4.
    const testsupport::ToolRun bands =
        testsupport::run("ffmpeg -nostdin -v error -i '" + file +
                         "' -f rawvideo -pix_fmt gray - | " BAND_READ " --layout luma --size 352x240");
    EXPECT_TRUE(bands.ok()) << bands.output.substr(0, 400);
    std::istringstream lines(bands.output);
    std::string line;
    int pictures = 0, onChannel4 = 0;
    while (std::getline(lines, line)) {
        int n = 0, input = -1, channel = -1;
        unsigned frame = 0;
        ++pictures;
        if (std::sscanf(line.c_str(), "%d input %d channel %d frame %u", &n, &input, &channel, &frame) == 4 &&
            input == 0 && channel == 4)
            ++onChannel4;
    }
    EXPECT_GE(pictures, 550);
    EXPECT_EQ(onChannel4, pictures);

    // The bilingual station: main (600 Hz) on the left, sub (900 Hz) on the right.
    const std::string raw = dir.path() + "/sound.raw";
    ASSERT_TRUE(testsupport::run("ffmpeg -nostdin -v error -i '" + file + "' -f s16le -ac 2 -ar 48000 -y '" +
                                 raw + "'")
                    .ok());
    const std::vector<uint8_t> bytes = testsupport::readBytes(raw);
    const size_t skip = 48000 * 2, take = 4 * 48000 * 2;  // four seconds after the first
    ASSERT_GE(bytes.size() / 2, skip + take);
    std::vector<int16_t> pcm(take);
    std::memcpy(pcm.data(), bytes.data() + skip * 2, take * 2);
    EXPECT_NEAR(peakNear(pcm, 0, 600), 600, 2);
    EXPECT_NEAR(peakNear(pcm, 1, 900), 900, 2);
    EXPECT_GE(testsupport::ToneLevelDb(pcm, 0, 600) - testsupport::ToneLevelDb(pcm, 0, 900), 30) << "left";
    EXPECT_GE(testsupport::ToneLevelDb(pcm, 1, 900) - testsupport::ToneLevelDb(pcm, 1, 600), 30) << "right";
}

}  // namespace
}  // namespace holdspooltest
