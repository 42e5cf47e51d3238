// tvbench soak: time-shift recording on the simulated card with the player held 30 s behind; every
// minute a pause, a rewind and a catch-up back to 30 s behind, as a viewer does, and one line of
// the process's resident memory, threads and descriptors and the player's delay:
//   minute 3 rss_kib 51234 threads 17 fds 24 delay 30.0 after 30.1
// ("delay": the recorded time less the playing position just before the minute's steps, "after":
// once the catch-up has played 2 s).
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "CardNames.h"
#include "Commands.h"
#include "Gantrel.h"
#include "Holdspool.h"
#include "MediaSystem.h"
#include "Rewindle.h"
#include "platform/RecordingWindow.h"

namespace tvbench {

namespace {

using namespace tvapi;

constexpr int64_t kSecond = 10000000;  // the API's 100 ns units
constexpr int64_t kDelay = 30 * kSecond;

void sleepS(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

long statusField(const std::string& name) {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == name + ":") {
            in >> value;
            return value;
        }
        in.ignore(1 << 16, '\n');
    }
    return value;
}

int openDescriptors() {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    return n - 1;  // the directory's own
}

// Recorded time less the playing position, in seconds (-1 when either read fails).
double delay(tag_TVAPI_HANDLE* h) {
    int64_t duration = 0, position = 0;
    if (GetDuration(h, &duration) != TVAPI_OK || GetPlayingPosition(h, &position) != TVAPI_OK) return -1;
    return double(duration - position) / kSecond;
}

bool catchUp(tag_TVAPI_HANDLE* h) {
    int64_t duration = 0;
    return GetDuration(h, &duration) == TVAPI_OK &&
           SetPlayingPosition(h, duration > kDelay ? duration - kDelay : 0, 1, 1) == TVAPI_OK;
}

}  // namespace

int RunSoak(double minutes, const std::string& file) {
    if (media::InitializeMedia() != media::S_OK) return 3;
    platform::RecordingWindow host;
    tag_TVAPI_HANDLE* h = InitializeTVAPI();
    if (!h) return 4;
    SetCardNames(h);
    std::remove(file.c_str());
    if (InitTimeShiftRecord(h, file.c_str(), 4000, 224000, 2, 0) != TVAPI_OK ||
        SetInputMode(h, INPUT_SOURCE_ANTENNA) != TVAPI_OK || SetChannel(h, 4, 4) != TVAPI_OK ||
        StartTimeShiftRecord(h) != TVAPI_OK) {
        std::fprintf(stderr, "tvbench: the time-shift recording does not start\n");
        return 5;
    }
    sleepS(3);  // the main program's wait at 4000 kbit/s before it attaches the player
    if (InitTimeShiftPlay(h, file.c_str(), host.hwnd(), 1) != TVAPI_OK || StartTimeShiftPlay(h) != TVAPI_OK) {
        std::fprintf(stderr, "tvbench: the time-shift player does not start\n");
        StopTimeShiftRecord(h);
        CloseTimeShiftPlay(h);
        CloseTimeShiftRecord(h, 0, 2);
        return 6;
    }
    // Held until the recording is 30 s ahead, then played from there.
    int status = 0;
    if (PauseTimeShiftPlay(h) != TVAPI_OK) status = 7;
    while (status == 0 && delay(h) >= 0 && delay(h) < 30)
        sleepS(0.2);
    if (status == 0 && StartTimeShiftPlay(h) != TVAPI_OK) status = 8;
    const auto start = std::chrono::steady_clock::now();
    for (int minute = 1; status == 0 && minute <= minutes; ++minute) {
        std::this_thread::sleep_until(start + std::chrono::seconds(60 * minute - 15));
        const double before = delay(h);
        // The minute's steps: 3 s paused, 5 s back, and the catch-up to 30 s behind.
        if (PauseTimeShiftPlay(h) != TVAPI_OK) status = 9;
        sleepS(3);
        if (status == 0 && StartTimeShiftPlay(h) != TVAPI_OK) status = 10;
        sleepS(2);
        int64_t position = 0;
        if (status == 0 &&
            (GetPlayingPosition(h, &position) != TVAPI_OK ||
             SetPlayingPosition(h, position > 5 * kSecond ? position - 5 * kSecond : 0, 1, 1) != TVAPI_OK))
            status = 11;
        sleepS(3);
        if (status == 0 && !catchUp(h)) status = 12;
        sleepS(2);
        std::printf("minute %d rss_kib %ld threads %ld fds %d delay %.1f after %.1f\n", minute,
                    statusField("VmRSS"), statusField("Threads"), openDescriptors(), before, delay(h));
        std::fflush(stdout);
    }
    StopTimeShiftPlay(h);
    StopTimeShiftRecord(h);
    sleepS(1);
    CloseTimeShiftPlay(h);
    CloseTimeShiftRecord(h, 0, 2);
    UnintializeTVAPI(h);
    if (status) std::fprintf(stderr, "tvbench: soak failed (%d)\n", status);
    return status;
}

}  // namespace tvbench
