// A long capture from both pins of the simulated card: frames at 29.97 Hz (the card drifts less
// than two frames from the clock over the run), none repeated or skipped, memory flat. 15 s by
// default; TVS_CAPTURE_SECONDS=600 gives the ten-minute run.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "Band.h"
#include "CardDevices.h"
#include "DeviceTesting.h"
#include "IAMTVTuner.h"
#include "SimulatedCard.h"

namespace {

using namespace devices;
using Clock = std::chrono::steady_clock;

// Reads the status file word by word until the label, whose next word is the resident size in KiB.
// A file that cannot be opened, or that lacks the label, gives 0.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
    return 0;
}

// One thread fills each record, and the test reads it only after that thread has been joined, so
// it needs no lock.
struct PinRecord {
    long frames = 0, faults = 0;
    Clock::time_point first, last;
    // Describes the first bad frame, while faults counts them all. A stream that dries up replaces
    // the text with its own message.
    std::string fault;
    // How late each frame arrived against its place on a 29.97 Hz grid from the first: a busy
    // reader only adds lateness, so the least lateness early and late in the run shows the card's
    // own drift.
    std::vector<double> lateness;
};

// 1001 / 30000 s is 33.3667 ms, the same frame time as the 333667 units of 100 ns in the media
// types below.
constexpr double kPeriod = 1001.0 / 30000.0;

// Searches from up to but not including to. An empty range would give 1e9, so callers must pass at
// least one sample.
double leastOf(const std::vector<double>& v, size_t from, size_t to) {
    double least = 1e9;
    for (size_t i = from; i < to; ++i)
        least = std::min(least, v[i]);
    return least;
}

TEST(CaptureDuration, FramesKeepPaceWithTheClockWithoutRepeatsOrGapsAndMemoryStaysFlat) {
    const char* env = std::getenv("TVS_CAPTURE_SECONDS");
    const int seconds = env ? std::atoi(env) : 15;
    // atoi gives 0 for text that is no number, which is refused here. The run must also outlast
    // the sampler's shortest sleep of 2 s, or the early memory reading would fall after the end.
    ASSERT_GT(seconds, 2);
    SimulatedCard::Instance()->Reset();
    auto tuner = testsupport::DeviceInterface<IAMTVTuner>(media::DeviceCategory::TvTuner, "Brivon TvTuner");
    ASSERT_TRUE(tuner);
    ASSERT_EQ(tuner->put_Channel(12, -1, -1), media::S_OK);
    // The pins run at different sizes, so each reader has to look for the band with the format of
    // its own pin.
    const media::MediaType capture = media::MakeVideoType(media::MEDIASUBTYPE_YUY2, 720, 480, 333667);
    const media::MediaType preview = media::MakeVideoType(media::MEDIASUBTYPE_YUY2, 640, 480, 333667);
    testsupport::CaptureRun run(std::string(kSimulatedCardName) + kCaptureSuffix, &capture, &preview);
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(run.Run(), media::S_OK);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    long memoryEarly = 0;
    PinRecord pins[2];
    // Both pins run this body until the shared end time, each writing only its own entry of pins.
    auto take = [&](int pin, const media::MediaType& type) {
        const PictureFormat f = testsupport::FormatOf(type);
        PinRecord& r = pins[pin];
        std::vector<uint8_t> data;
        uint64_t offset = 0, expected = 0;
        while (Clock::now() < end) {
            // 500 ms is about 15 frame times. A timeout ends this pin's loop, so a stopped stream
            // counts as one fault and not as one per wait.
            if (!run.Next(pin, &data, &offset, std::chrono::milliseconds(500))) {
                r.fault = "no frame for 500 ms";
                ++r.faults;
                break;
            }
            const auto now = Clock::now();
            BandWord w;
            const bool read = ReadBand(data.data(), data.size(), f, &w);
            // The first frame sets the origin for time and numbering, since a stream may start at
            // any offset.
            if (r.frames == 0) {
                r.first = now;
                expected = offset;
            }
            // The due time comes from the count of frames received: frame 30 is due 30 x 33.3667
            // ms = 1.001 s after the first. The first frame's own lateness is 0.
            r.lateness.push_back(std::chrono::duration<double>(now - r.first).count() - double(r.frames) * kPeriod);
            // The stream offset must follow on from the last one, and the number in the picture
            // must be its low 16 bits: offset 65536 shows as 0. The read is tested first because w
            // holds nothing of use when it fails.
            if (!read || offset != expected || w.frame != (expected & 0xFFFF) || w.channel != 12) {
                if (r.faults++ == 0)
                    r.fault = "frame " + std::to_string(r.frames) + ": offset " + std::to_string(offset) +
                              " band " + (read ? std::to_string(w.frame) : "none");
            }
            // Counting goes on from the offset that did arrive, so one gap is one fault and the
            // frames after it are not blamed too.
            expected = offset + 1;
            r.last = now;
            ++r.frames;
        }
    };
    // Preview is read on its own thread while capture is read on this one, so neither pin waits
    // for the other to be emptied.
    std::thread second([&] { take(1, preview); });
    std::thread sampler([&] {
        // A quarter of the run lets start-up allocations settle before the first reading: 15 s
        // gives 3 s, 600 s gives 150 s.
        std::this_thread::sleep_for(std::chrono::seconds(std::max(2, seconds / 4)));
        memoryEarly = residentKiB();
    });
    take(0, capture);
    // Both joins must come before pins and memoryEarly are read below, since they are plain
    // variables written by those threads.
    second.join();
    sampler.join();
    const long memoryLate = residentKiB();
    EXPECT_EQ(run.Stop(), media::S_OK);
    for (int pin = 0; pin < 2; ++pin) {
        const PinRecord& r = pins[pin];
        EXPECT_EQ(r.faults, 0) << (pin ? "preview: " : "capture: ") << r.fault;
        const double elapsed = std::chrono::duration<double>(r.last - r.first).count();
        // N frames span N - 1 periods, hence the one added.
        const double expectedFrames = elapsed / kPeriod + 1;
        // Eight samples make each quarter at least two long, so leastOf has something to search at
        // both ends.
        ASSERT_GE(r.lateness.size(), 8u);
        const size_t quarter = r.lateness.size() / 4;
        // The least lateness of the last quarter less that of the first. A positive result means
        // the frames came slower than 29.97 Hz.
        const double drift =
            leastOf(r.lateness, r.lateness.size() - quarter, r.lateness.size()) - leastOf(r.lateness, 0, quarter);
        EXPECT_LT(std::abs(drift), 2 * kPeriod) << (pin ? "preview" : "capture") << " drifted " << drift << " s";
        std::printf("%s: %ld frames in %.3f s (%.2f at the clock's pace), drift %.1f ms\n", pin ? "preview" : "capture",
                    r.frames, elapsed, expectedFrames, drift * 1000);
    }
    std::printf("resident memory %ld KiB after a quarter, %ld KiB at the end\n", memoryEarly, memoryLate);
#if !defined( \
    __SANITIZE_ADDRESS__)  // AddressSanitizer keeps freed blocks (its quarantine): it finds leaks itself
    // Growth of up to 8 MiB is allowed for. A fall in memory passes as well.
    EXPECT_LT(memoryLate - memoryEarly, 8 * 1024);
#endif
}

}  // namespace
