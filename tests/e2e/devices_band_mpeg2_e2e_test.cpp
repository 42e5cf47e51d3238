// The simulated card's band survives MPEG-2 coding at 1 Mbit/s: captured frames of each recording
// format are coded by quenmark-encode, decoded by ffmpeg and read back by band-read as input 0,
// channel 12, with consecutive frame numbers, 300 pictures of each (of 302 captured).

#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "CardDevices.h"
#include "DeviceTesting.h"
#include "IAMTVTuner.h"
#include "SimulatedCard.h"
#include "support/Files.h"
#include "support/Run.h"
#include "support/TempDir.h"

namespace {

using namespace devices;

// One capture size to try. The name ends up in the file names and failure messages, so it has to
// differ between entries.
struct Recording {
    const char* name;
    int32_t width, height;
    bool field;  // a 240-line field, coded with its lines doubled
};

TEST(BandThroughMpeg2, EveryRecordingFormatReadsBackAfterCodingAt1Mbits) {
    SimulatedCard::Instance()->Reset();
    auto tuner = testsupport::DeviceInterface<IAMTVTuner>(media::DeviceCategory::TvTuner, "Brivon TvTuner");
    ASSERT_TRUE(tuner);
    // The channel is set before any capture starts, so that every captured frame can be expected
    // to carry 12 below.
    ASSERT_EQ(tuner->put_Channel(12, -1, -1), media::S_OK);
    testsupport::TempDir dir;
    const Recording recordings[] = {{"d1", 720, 480, false},
                                    {"vga", 640, 480, false},
                                    {"sif", 352, 240, false},
                                    {"field", 720, 240, true}};
    // The runs work at the same time and share the folder, kept apart by their file names. The
    // vector is declared after the folder, so its futures are gone before the folder is.
    std::vector<std::future<void>> runs;
    for (const Recording& r : recordings)
        runs.push_back(std::async(std::launch::async, [&dir, r] {
            const media::MediaType type =
                media::MakeVideoType(media::MEDIASUBTYPE_YUY2, r.width, r.height, 333667);
            testsupport::CaptureRun run(std::string(kSimulatedCardName) + kCaptureSuffix, &type, nullptr);
            ASSERT_TRUE(run.ok()) << r.name;
            ASSERT_EQ(run.Run(), media::S_OK);
            std::string raw;
            std::vector<uint8_t> frame;
            // Two frames more than the 300 pictures asked for at the end, which leaves room for a
            // small loss in coding.
            for (int i = 0; i < 302; ++i) {
                ASSERT_TRUE(run.Next(0, &frame, nullptr)) << r.name << " frame " << i;
                // Frames are joined with nothing between them, so the encoder can find their
                // borders only through --size and --fourcc.
                raw.append(reinterpret_cast<const char*>(frame.data()), frame.size());
            }
            run.Stop();
            const std::string base = dir.path() + "/" + r.name;
            testsupport::writeFile(base + ".yuy2", raw);
            std::ostringstream encode;
            encode << QUENMARK_ENCODE << " -o " << base
                   << ".mpg --mpeg 2 --type 2 --vbitrate 1000000 --fourcc YUY2"
                   << " --size " << r.width << "x" << r.height << (r.field ? " --double-line" : "")
                   << " --video " << base << ".yuy2 --log " << base << ".log";
            ASSERT_TRUE(testsupport::runAll(encode.str()).ok()) << encode.str();
            // The field recording goes in with 240 lines and comes out with 480. The reader gets
            // bare grey pictures through the pipe and needs the coded height to cut them
            // correctly.
            const int codedHeight = r.field ? 2 * r.height : r.height;
            std::ostringstream read;
            read << "ffmpeg -v error -i " << base << ".mpg -f rawvideo -pix_fmt gray - | " << BAND_READ
                 << " --layout luma --size " << r.width << "x" << codedHeight;
            const testsupport::ToolRun bands = testsupport::run(read.str());
            EXPECT_TRUE(bands.ok()) << r.name << ": " << bands.output.substr(0, 400);
            std::istringstream lines(bands.output);
            std::string line;
            int count = 0;
            uint32_t first = 0;
            while (std::getline(lines, line)) {
                int n, input, channel;
                unsigned number;
                // All four numbers must be found: "7 input 0 channel 12 frame 345" gives 4, while
                // a line of another form gives less and ends this run.
                ASSERT_EQ(std::sscanf(line.c_str(), "%d input %d channel %d frame %u", &n, &input, &channel,
                                      &number),
                          4)
                    << r.name << ": " << line;
                EXPECT_EQ(input, 0);
                EXPECT_EQ(channel, 12);
                if (count == 0) first = number;
                // The count may start anywhere and wraps at 16 bits: with first 65530, the picture
                // at count 10 must carry 65540 & 0xFFFF = 4.
                EXPECT_EQ(number, (first + static_cast<uint32_t>(count)) & 0xFFFF)
                    << r.name << " picture " << n;
                ++count;
            }
            EXPECT_GE(count, 300) << r.name;
        }));
    // Waits for each run and passes on an exception thrown in it, which the future's destructor
    // would drop.
    for (auto& r : runs)
        r.get();
}

}  // namespace
