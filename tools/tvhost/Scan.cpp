// tvhost scan: the channel-setting scan in the live mode, its progress and the channels found; a
// Ctrl-C cancels it.
#include "Brisklet.h"
#include "Commands.h"
#include "Gantrel.h"
#include "TvapiMessages.h"

namespace tvhost {

using namespace tvapi;

namespace {

constexpr uint32_t kListSize = 64;  // more than either band has channels

// Starts the scan, then pumps messages until WM_AUTOTUNE_COMPLETE arrives. The handler holds
// references to this function's locals, so it has to be taken off on both ways out before they go
// out of scope.
void Scan(Session& s) {
    const Options& o = s.options();
    tag_TVAPI_HANDLE* h = s.Handle();
    uint32_t list[kListSize] = {};
    uint32_t count = kListSize;
    const _INPUT_SOURCE band = o.cable ? INPUT_SOURCE_CABLE : INPUT_SOURCE_ANTENNA;
    const int32_t useOffset = o.noOffset ? 0 : 1;
    bool completed = false;
    LPARAM outcome = 0;
    s.OnMessage([&](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_AUTOTUNE_PROGRESS) s.Progress("scan " + std::to_string(wParam) + " %");
        if (message == WM_AUTOTUNE_COMPLETE) completed = true, outcome = lParam;
    });
    // The handler is already set here, so a completion message cannot slip by between the start
    // and the wait. count goes in as the list's room, 64.
    if (s.Call("AutoTuningEx", Args(kListSize, band, Hex{WM_AUTOTUNE_COMPLETE}, useOffset),
               AutoTuningEx(h, list, &count, band, s.Window(), WM_AUTOTUNE_COMPLETE, nullptr, useOffset)) !=
        0) {
        s.OnMessage(nullptr);
        return;
    }
    // The wait gives false on an interrupt alone, so this is the Ctrl-C path.
    if (!s.WaitUntil([&] { return completed; })) s.Call("CancelAutoTuning", "", CancelAutoTuning(h));
    s.OnMessage(nullptr);
    // An empty text wipes the last "scan 40 %" from the terminal line.
    s.Progress("");
    if (completed) s.Value("scan complete: " + std::to_string(outcome));
    s.Call("GetAutoTuneError", "", GetAutoTuneError(h));
    // The list counts only after a completion whose lParam is 0.
    if (completed && outcome == 0) {
        std::string found = "found:";
        for (uint32_t i = 0; i < count && i < kListSize; ++i)
            found += " " + std::to_string(list[i]);
        s.Value(found);
    }
}

}  // namespace

void RunScan(Session& s) {
    const Options& o = s.options();
    tag_TVAPI_HANDLE* h = s.Handle();
    if (s.Call("InitTVCapture", Args(o.layout, 1), InitTVCapture(h, s.Window(), o.layout, 1)) != 0) return;
    Tune(s);
    // Nothing runs yet if this fails, so closing is enough; StopLive would stop a preview that
    // never started.
    if (s.Call("StartPreview", "", StartPreview(h)) != 0) {
        s.Call("CloseTVCapture", "", CloseTVCapture(h));
        return;
    }
    ApplyShownOptions(s);
    Scan(s);
    StopLive(s);
}

}  // namespace tvhost
