// tvbench latency: the live mode's waits a viewer feels, `reps` times each on the simulated card in
// the 720x480 layout, one line per measurement ("tune 123.4" in milliseconds):
//   tune   SetChannel to the first still whose band carries the new channel
//   still  one GetStillPicture
//   start  StartCaptureToHDD to the first byte of the file on disk
//   stop   StopCaptureToHDD until it returns, the file then whole packs closed by the end code
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "Band.h"
#include "Brisklet.h"
#include "CardNames.h"
#include "Commands.h"
#include "Gantrel.h"
#include "Judges.h"
#include "MediaSystem.h"
#include "PictureFormat.h"
#include "platform/RecordingWindow.h"

namespace tvbench {

namespace {

using namespace tvapi;
using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 720, kHeight = 480;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The channel the still shows, -1 without a band.
int stillChannel(tag_TVAPI_HANDLE* h, std::vector<uint8_t>& still) {
    if (GetStillPicture(h, still.data(), static_cast<uint32_t>(still.size())) != TVAPI_OK) return -1;
    const auto format = devices::PictureFormat::Make(devices::PixelLayout::BGR24, kWidth, kHeight, true);
    devices::BandWord word;
    return devices::ReadBand(still.data(), still.size(), format, &word) ? word.channel : -1;
}

off_t fileSize(const std::string& file) {
    struct stat s {};
    return ::stat(file.c_str(), &s) == 0 ? s.st_size : 0;
}

}  // namespace

int RunLatency(int reps, const std::string& folder) {
    if (media::InitializeMedia() != media::S_OK) return 3;
    platform::RecordingWindow host;
    // The facade's handle, as the main program holds it (the channel calls go through the facade).
    tag_TVAPI_HANDLE* h = InitializeTVAPI();
    if (!h) return 4;
    SetCardNames(h);
    if (InitTVCapture(h, host.hwnd(), CAPTURE_MODE_720X480, 0) != TVAPI_OK ||
        SetInputMode(h, INPUT_SOURCE_ANTENNA) != TVAPI_OK || SetChannel(h, 4, 4) != TVAPI_OK ||
        StartPreview(h) != TVAPI_OK) {
        std::fprintf(stderr, "tvbench: the preview does not start\n");
        return 4;
    }
    std::vector<uint8_t> still(kWidth * kHeight * 3);
    int status = 0;
    const int32_t channels[2] = {6, 4};
    for (int rep = 0; rep < reps && status == 0; ++rep) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int32_t to = channels[rep % 2];
        const auto tuning = Clock::now();
        if (SetChannel(h, to, to) != TVAPI_OK) status = 5;
        while (status == 0 && stillChannel(h, still) != to) {
            if (msSince(tuning) > 10000) status = 6;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::printf("tune %.1f\n", msSince(tuning));

        const auto grabbing = Clock::now();
        if (GetStillPicture(h, still.data(), static_cast<uint32_t>(still.size())) != TVAPI_OK) status = 7;
        std::printf("still %.1f\n", msSince(grabbing));

        const std::string file = folder + "/latency-" + std::to_string(rep) + ".mpg";
        std::remove(file.c_str());
        const auto starting = Clock::now();
        if (StartCaptureToHDD(h, file.c_str(), 4000, 224000, 2, CAPTURE_MODE_720X480, 0) != TVAPI_OK) {
            status = 8;
            break;
        }
        while (fileSize(file) == 0 && msSince(starting) < 10000)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        std::printf("start %.1f\n", msSince(starting));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto stopping = Clock::now();
        if (StopCaptureToHDD(h, 0, 2) != TVAPI_OK) status = 9;
        const double stopMs = msSince(stopping);
        const bool whole = faultstest::WalkPacks(testsupport::readBytes(file)).wholeOnly;
        std::printf("stop %.1f %s\n", stopMs, whole ? "whole" : "not-whole");
        std::fflush(stdout);
        std::remove(file.c_str());
    }
    StopPreview(h);
    CloseTVCapture(h);
    UnintializeTVAPI(h);
    if (status) std::fprintf(stderr, "tvbench: latency failed (%d)\n", status);
    return status;
}

}  // namespace tvbench
