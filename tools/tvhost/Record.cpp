// tvhost record: the main program's recording start (the preview object's record branch, or the
// record-only graph), the recording's duration once a second, and its stop with thumbnails.
#include <algorithm>

#include "Brisklet.h"
#include "Commands.h"
#include "Gantrel.h"

namespace tvhost {

using namespace tvapi;

namespace {

constexpr uint32_t kAudioBitRate = 224000;
constexpr uint32_t kMpeg2 = 2;
constexpr uint32_t kDefaultKbps = 6000;  // the live recording's high quality at SIF size
constexpr int32_t kThumbnailsByCount = 2;

// Reads the duration once a second until the recording holds the seconds asked for.
void RecordFor(Session& s, double seconds) {
    const int64_t target = static_cast<int64_t>(seconds * 1e7);
    for (;;) {
        int64_t duration = 0;
        if (s.Call("GetDuration", "", GetDuration(s.Handle(), &duration), true) != 0) return;
        s.Value("GetDuration = " + Seconds(duration, 2) + " s");
        if (duration >= target) return;
        const int64_t leftMs = (target - duration + 9999) / 10000;
        if (!s.Wait(static_cast<uint32_t>(std::min<int64_t>(1000, leftMs)))) return;
    }
}

}  // namespace

void RunRecord(Session& s) {
    const Options& o = s.options();
    tag_TVAPI_HANDLE* h = s.Handle();
    const uint32_t kbps = o.kbps.value_or(kDefaultKbps);
    const char* file = o.output.c_str();
    if (o.recordOnly) {
        if (s.Call("InitTVCaptureEx", Args(o.output, kbps, kAudioBitRate, kMpeg2, o.quality),
                   InitTVCaptureEx(h, file, kbps, kAudioBitRate, kMpeg2, o.quality)) != 0)
            return;
        Tune(s);
        if (s.Call("StartCaptureToHDDEx", "", StartCaptureToHDDEx(h)) != 0) {
            s.Call("CloseTVCapture", "", CloseTVCapture(h));
            return;
        }
    } else {
        if (s.Call("InitTVCapture", Args(o.layout, 1), InitTVCapture(h, s.Window(), o.layout, 1)) != 0)
            return;
        Tune(s);
        if (s.Call("StartCaptureToHDD", Args(o.output, kbps, kAudioBitRate, kMpeg2, o.layout, o.quality),
                   StartCaptureToHDD(h, file, kbps, kAudioBitRate, kMpeg2, static_cast<uint32_t>(o.layout),
                                     o.quality)) != 0) {
            // The graph stays open and stopped: the live stop closes it.
            StopLive(s);
            return;
        }
        ApplyShownOptions(s);
    }
    RecordFor(s, o.seconds);
    s.Call("StopCaptureToHDD", Args(o.thumbnails, kThumbnailsByCount),
           StopCaptureToHDD(h, o.thumbnails, kThumbnailsByCount));
    // The record-only object has no preview to stop (StopPreview refuses it).
    if (o.recordOnly)
        s.Call("CloseTVCapture", "", CloseTVCapture(h));
    else
        StopLive(s);
}

}  // namespace tvhost
