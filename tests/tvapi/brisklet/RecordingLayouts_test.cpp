// Ten seconds of antenna channel 4 recorded in each preview layout and by the record-only graph,
// judged by decoders nobody here wrote: ffmpeg decodes without an error, mpeg2dec decodes every
// picture, ffprobe reads the sizes and the sound; the band of the decoded pictures reads channel 4
// with rising frame numbers that match the encoder's statistics, a retune shows within three
// frames, the left channel carries the station's main tone; thumbnails open in PIL.

#include <cmath>
#include <set>
#include <sstream>
#include <thread>

#include "AudioAnalysis.h"
#include "CardConfig.h"
#include "RecordingRig.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/Streams.h"

namespace brisklettest {
namespace {

using namespace std::chrono_literals;

// Runs one test for each row of a layout table: record, change the channel at six seconds, stop at
// ten, then pass the finished file to command-line decoders and parse the text they print. The
// link back to the simulated card is bands(), which turns decoded pictures into the channel and
// frame number they show; those are checked against the retune, the encoder's counters and the
// thumbnails. The size in a row is the size in the file, which can differ from the layout's name:
// 320X240 is coded as 352x240.
struct Layout {
    const char* name;
    bool recordOnly;
    _CAPTURE_MODE layout;
    int32_t width, height;  // as coded
};

// The record-only row's layout is not passed to any export; it only selects the shorter time limit
// for the stop.
const Layout kRecordings[] = {
    {"layout0", false, CAPTURE_MODE_640X480, 640, 480},
    {"layout1", false, CAPTURE_MODE_320X240, 352, 240},
    {"layout2", false, CAPTURE_MODE_720X480, 720, 480},
    {"layout3", false, CAPTURE_MODE_720X240, 720, 480},
    {"layout4", false, CAPTURE_MODE_720X240_SMALL, 720, 480},
    {"recordOnly", true, CAPTURE_MODE_720X240, 720, 480},
};

// GoogleTest finds this by its signature and prints the row's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.name;
}

struct Picture {
    int channel;
    uint32_t frame;
};

// Decodes a video or a single BMP to raw grey pictures and has the band reader print one line for
// each. Raw output carries no header, so the size must be exactly the coded one: at 352x240 the
// reader has to cut the stream every 84,480 bytes, and a wrong size would shift every later
// picture.
std::vector<Picture> bands(const std::string& file, int32_t width, int32_t height) {
    std::ostringstream cmd;
    cmd << "ffmpeg -v error -i '" << file << "' -f rawvideo -pix_fmt gray - | " << BAND_READ
        << " --layout luma --size " << width << "x" << height;
    std::vector<Picture> pictures;
    std::istringstream lines(testsupport::run(cmd.str()).output);
    for (std::string line; std::getline(lines, line);) {
        int n, input, channel;
        unsigned frame;
        // All four fields must convert. Any other line is recorded as a failure and skipped, so
        // the remaining pictures are still judged.
        if (std::sscanf(line.c_str(), "%d input %d channel %d frame %u", &n, &input, &channel, &frame) != 4) {
            ADD_FAILURE() << line;
            continue;
        }
        EXPECT_EQ(input, 0) << line;
        pictures.push_back({channel, frame});
    }
    return pictures;
}

// The strongest tone near `hz` on the left, in 0.25 Hz steps.
double leftTonePeak(const std::vector<int16_t>& pcm, double hz) {
    double best = hz, level = -1000;
    // For a whole number of hertz this tries 161 frequencies, 20 Hz to each side. Quarter steps
    // are exact in binary, so the last one is not lost to rounding. Channel 0 is the left.
    for (double f = hz - 20; f <= hz + 20; f += 0.25)
        if (double l = testsupport::ToneLevelDb(pcm, 0, f); l > level) {
            level = l;
            best = f;
        }
    return best;
}

class RecordingLayouts : public RecordingTest, public testing::WithParamInterface<Layout> {};

TEST_P(RecordingLayouts, TenSecondsOfChannel4) {
    const Layout& r = GetParam();
    const std::string rec = file();
    if (r.recordOnly) {
        ASSERT_EQ(InitTVCaptureEx(&handle, rec.c_str(), 4000, 224000, 2, 0), TVAPI_OK);
        ASSERT_EQ(StartCaptureToHDDEx(&handle), TVAPI_OK);
    } else {
        ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), r.layout, 0), TVAPI_OK);
        ASSERT_EQ(StartPreview(&handle), TVAPI_OK);
        // The type argument is 1, yet the file is expected to hold mpeg2video below: a preview
        // object records MPEG-2 regardless.
        ASSERT_EQ(StartCaptureToHDD(&handle, rec.c_str(), 4000, 224000, 1, 0, 0), TVAPI_OK);
    }
    const auto start = std::chrono::steady_clock::now();
    // Both waits are measured from the same start, so the time taken by the channel change does
    // not lengthen the recording.
    std::this_thread::sleep_until(start + 6s);
    ASSERT_EQ(SetChannel_C(&handle, 6, 6), TVAPI_OK);
    std::this_thread::sleep_until(start + 10s);
    int64_t duration = 0;
    ASSERT_EQ(GetDuration_C(&handle, &duration), TVAPI_OK);
    // Ten seconds in 100 ns units is 1e8, and 2e6 allows 0.2 s either way.
    EXPECT_NEAR(static_cast<double>(duration), 1e8, 2e6);
    const auto stopAt = std::chrono::steady_clock::now();
    ASSERT_EQ(StopCaptureToHDD(&handle, 3, 2), TVAPI_OK);
    // The time limit covers the whole stop, including the making of three thumbnails, and for
    // preview objects the return to the preview.
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, r.layout == CAPTURE_MODE_640X480 ? 6s : 4s);
    if (!r.recordOnly) {
        const int64_t before = frames();
        EXPECT_TRUE(testsupport::pollFor([&] { return frames() > before + 3; }, 5s))
            << "the preview runs again";
    }
    if (r.layout == CAPTURE_MODE_320X240 && !r.recordOnly) {
        const media::MediaType type = captureFormat();
        EXPECT_EQ(type.subtype, media::MEDIASUBTYPE_RGB24);
        EXPECT_EQ(type.bitmapHeader()->biWidth, 320);
        EXPECT_EQ(type.bitmapHeader()->biHeight, 240);
    }

    // The stream as outside decoders read it.
    EXPECT_EQ(testsupport::run("ffmpeg -v error -xerror -i '" + rec + "' -f null - 2>&1").output, "");
    const std::string streams =
        testsupport::run(
            "ffprobe -v error -show_entries stream=codec_name,width,height,sample_rate,channels,"
            "bit_rate -of compact=p=0 '" +
            rec + "'")
            .output;
    const std::string video =
        "codec_name=mpeg2video|width=" + std::to_string(r.width) + "|height=" + std::to_string(r.height);
    EXPECT_NE(streams.find(video), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_name=mp2|sample_rate=48000|channels=2|bit_rate=224000"), std::string::npos)
        << streams;
    const std::vector<uint8_t> bytes = testsupport::readBytes(rec);
    ASSERT_GT(bytes.size(), 4u);
    // 00 00 01 B9 is the program end code of an MPEG program stream, so a file that was cut short
    // fails here.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 1, 0xB9}));
    const size_t decoded =
        testsupport::mpeg2decMd5s(testsupport::run("mpeg2dec -s -o md5 '" + rec + "' 2>/dev/null").output)
            .size();
    const std::string counted = testsupport::run(
                                    "ffprobe -v error -count_frames -select_streams v "
                                    "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                    rec + "'")
                                    .output;
    // Two independent decoders must agree on the number of pictures, so one that either of them
    // skips shows up as a difference.
    EXPECT_EQ(decoded, std::stoul(counted)) << "mpeg2dec decodes every picture";

    // The band: channel 4 then 6, frame numbers rising, dummies repeating their anchor's number.
    const std::vector<Picture> pictures = bands(rec, r.width, r.height);
    // This also guards front() and back() below, which need a list that is not empty.
    ASSERT_GT(pictures.size(), 250u);
    EXPECT_EQ(pictures.front().channel, 4);
    EXPECT_EQ(pictures.back().channel, 6);
    std::set<uint32_t> distinct;
    uint32_t last4 = 0, first6 = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        distinct.insert(pictures[i].frame);
        if (i > 0) {
            // Equal neighbours are allowed because a dummy picture repeats a number; only a step
            // backwards fails.
            ASSERT_GE(pictures[i].frame, pictures[i - 1].frame) << "picture " << i;
        }
        if (pictures[i].channel == 4) last4 = pictures[i].frame;
        // Zero means that channel 6 has not been seen yet, so only its first picture sets the
        // value.
        if (pictures[i].channel == 6 && first6 == 0) first6 = pictures[i].frame;
        if (i > 0 && pictures[i].channel == 4) {
            EXPECT_EQ(pictures[i - 1].channel, 4) << "channel 4 again after the retune, picture " << i;
        }
    }
    // The numbers are unsigned, but the order checked above keeps first6 from falling below last4.
    // With 180 and 182 the difference is 2, which passes.
    EXPECT_LE(first6 - last4, 3u) << "the retune shows within three frames";
    const auto sum = encoderValue("SumFrame"), dropped = encoderValue("DroopedFrame");
    ASSERT_TRUE(sum && dropped);
    // Frames that reached the encoder and were not dropped. With a sum of 300 and 2 dropped, 298
    // remain, and the file must show between 295 and 298 different numbers.
    const size_t pushed = *sum - *dropped;
    EXPECT_LE(distinct.size(), pushed);
    // Adding 3 on the left avoids an unsigned subtraction that could wrap for a very small count.
    EXPECT_GE(distinct.size() + 3, pushed) << "only the trailing B pictures are missing";

    // The left channel carries channel 4's main tone before the retune.
    const devices::CardConfig stations = devices::DefaultCardConfig();
    const devices::Station* four = stations.Find(devices::TunerInputAntenna, 171250);
    ASSERT_NE(four, nullptr);
    // Five seconds end before the retune at six, so only channel 4's sound is measured.
    const std::string pcm =
        testsupport::run("ffmpeg -v error -i '" + rec + "' -t 5 -f s16le -ac 2 -ar 48000 -").output;
    std::vector<int16_t> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    // The samples are interleaved, so one second is 48,000 times 2 channels, or 96,000 values. The
    // minimum keeps the erase within bounds when the output is shorter.
    samples.erase(samples.begin(), samples.begin() + std::min<size_t>(samples.size(), 96000));  // 1 s in
    EXPECT_NEAR(leftTonePeak(samples, four->toneHz), four->toneHz, 2.0);

    // Three thumbnails, 24-bit pictures that PIL opens, with rising band numbers.
    const std::string stem = rec.substr(0, rec.size() - 4);
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 3; ++i) {
        const std::string bmp = stem + "_" + std::to_string(i) + ".bmp";
        ASSERT_TRUE(exists(bmp)) << bmp;
        EXPECT_EQ(testsupport::run("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + bmp +
                                   "'); print(im.mode, im.size[0], im.size[1])\"")
                      .output,
                  "RGB " + std::to_string(r.width) + " " + std::to_string(r.height) + "\n");
        const std::vector<Picture> one = bands(bmp, r.width, r.height);
        // Exactly one picture is needed before one[0] is read.
        ASSERT_EQ(one.size(), 1u) << bmp;
        numbers.push_back(one[0].frame);
    }
    // Strictly rising numbers show that the thumbnails come from three different moments, in file
    // order.
    EXPECT_LT(numbers[0], numbers[1]);
    EXPECT_LT(numbers[1], numbers[2]);
}

// The row's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Each, RecordingLayouts, testing::ValuesIn(kRecordings),
                         [](const testing::TestParamInfo<Layout>& info) { return info.param.name; });

}  // namespace
}  // namespace brisklettest
