#pragma once
// What the scan tests share: a capture object on the simulated card, a window on a thread of its own
// that records the scan's messages, the exports called as the facade calls them (under csLock),
// and the thread handles they are given.

#include <optional>

#include "CaptureRig.h"
#include "TvapiMessages.h"
#include "platform/FakeClock.h"
#include "waits/Thread.h"

namespace brisklettest {

using List = std::vector<uint32_t>;

// The simulated card's stations.
inline const List kAntennaStations = {1, 3, 4, 6, 8, 10, 12, 16, 62};
inline const List kCableStations = {13, 25, 63};

inline bool ThreadEnded(platform::HANDLE thread, uint32_t* exitCode = nullptr) {
    uint32_t code = platform::STILL_ACTIVE;
    const bool known = platform::GetExitCodeThread(thread, &code);
    if (exitCode) *exitCode = code;
    return known && code != platform::STILL_ACTIVE;
}

class ScanTest : public CaptureTest {
  protected:
    explicit ScanTest(platform::RecordingWindow::Options options = {})
        : window(std::move(options.onOwnThread())) {}

    void open() { ASSERT_EQ(InitTVCapture(&handle, host.hwnd(), CAPTURE_MODE_720X240, 0), TVAPI_OK); }
    // A fake clock that moves at each sleep: a whole scan takes no real time.
    void fastScans() {
        clock.emplace();
        clock->setAutoAdvance(true);
    }

    uint32_t startScan(List* list, uint32_t* count, _INPUT_SOURCE input, UINT message,
                       platform::HANDLE* thread, int32_t useOffset = 0) {
        std::lock_guard lock(handle.csLock);
        return AutoTuningEx_C(&handle, list ? list->data() : nullptr, count, input, window.hwnd(), message,
                              thread, useOffset);
    }
    uint32_t cancelScan() {
        std::lock_guard lock(handle.csLock);
        return CancelAutoTuning_C(&handle);
    }
    std::vector<WPARAM> progress() const {
        std::vector<WPARAM> steps;
        for (const auto& m : window.messages(WM_AUTOTUNE_PROGRESS))
            steps.push_back(m.wParam);
        return steps;
    }

    std::optional<platform::FakeClock> clock;
    platform::RecordingWindow window;
};

}  // namespace brisklettest
