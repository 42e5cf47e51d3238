#pragma once
// The recorder and the player together on the simulated card, driven in the main program's order:
// start = record graph, input, channel, the recording's start, the wait its bit rate asks for, then
// the player on the same file and its start; stop = player stop, recording stop, a second's wait,
// player close, recorder close. The host's own facade routes input and channel to the recorder's
// _T accessors in this mode, so they are called here directly.

#include <chrono>
#include <functional>
#include <thread>

#include "PlayerView.h"
#include "RecordRig.h"
#include "platform/RecordingWindow.h"

namespace timeshifttest {

using namespace std::chrono_literals;
using namespace tvapi;

// How long the host lets the recording run before it builds the player.
inline std::chrono::milliseconds HostWait(int32_t videoKbps) {
    switch (videoKbps) {
        case 2000:
            return 5000ms;
        case 3000:
            return 4000ms;
        case 4000:
            return 3000ms;
        default:
            return 5000ms;
    }
}

class TimeShiftTest : public holdspooltest::RecordTest {
  protected:
    static constexpr int32_t kKbps = 4000;

    ~TimeShiftTest() override {
        // A failed test may leave the player: it goes before the recorder.
        if (handle.pTimeShiftPlay) {
            EXPECT_EQ(CloseTimeShiftPlay(&handle), TVAPI_OK);
        }
    }

    // The host's start; the first failing step's code, after the host's cleanups. `recording` is
    // called once the record graph is built and tuned, just before it starts; `wait` is the host's
    // wait before the player is built.
    uint32_t startTimeShift(std::chrono::milliseconds wait, const std::function<void()>& recording = {}) {
        if (uint32_t rc = InitTimeShiftRecord(&handle, file.c_str(), kKbps, 224000, 2, 255); rc != TVAPI_OK)
            return rc;
        // Tuner input, channel below 100: the antenna.
        SetInputMode_T(&handle, INPUT_SOURCE_ANTENNA);
        if (uint32_t rc = SetChannel_T(&handle, handle.nChannel % 100); rc != TVAPI_OK) {
            CloseTimeShiftRecord(&handle, 0, 2);
            return rc;
        }
        if (recording) recording();
        if (uint32_t rc = StartTimeShiftRecord(&handle); rc != TVAPI_OK) {
            CloseTimeShiftRecord(&handle, 0, 2);
            return rc;
        }
        recordingStarted = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(wait);
        if (uint32_t rc = InitTimeShiftPlay(&handle, file.c_str(), window.hwnd(), 1); rc != TVAPI_OK) {
            CloseTimeShiftPlay(&handle);
            CloseTimeShiftRecord(&handle, 0, 2);
            return rc;
        }
        if (uint32_t rc = StartTimeShiftPlay(&handle); rc != TVAPI_OK) {
            StopTimeShiftRecord(&handle);
            CloseTimeShiftPlay(&handle);
            CloseTimeShiftRecord(&handle, 0, 2);
            return rc;
        }
        return TVAPI_OK;
    }

    // The host's stop; the first failing step's code, after the host's cleanups.
    uint32_t stopTimeShift(int32_t thumbnails = 0) {
        if (uint32_t rc = StopTimeShiftPlay(&handle); rc != TVAPI_OK) {
            StopTimeShiftRecord(&handle);
            CloseTimeShiftPlay(&handle);
            CloseTimeShiftRecord(&handle, 5, 2);
            return rc;
        }
        if (uint32_t rc = StopTimeShiftRecord(&handle); rc != TVAPI_OK) {
            CloseTimeShiftPlay(&handle);
            CloseTimeShiftRecord(&handle, 5, 2);
            return rc;
        }
        std::this_thread::sleep_for(1s);
        if (uint32_t rc = CloseTimeShiftPlay(&handle); rc != TVAPI_OK) {
            CloseTimeShiftRecord(&handle, 5, 2);
            return rc;
        }
        return CloseTimeShiftRecord(&handle, thumbnails, 2);
    }

    CTimeShiftPlay& play() { return *handle.pTimeShiftPlay; }

    std::chrono::steady_clock::time_point recordingStarted;
    platform::RecordingWindow window{platform::RecordingWindow::Options().onOwnThread()};
};

}  // namespace timeshifttest
