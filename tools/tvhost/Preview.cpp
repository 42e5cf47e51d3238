// tvhost preview: the main program's live start, the still picture it saves, and its live stop.
#include <vector>

#include "Bitmap.h"
#include "Brisklet.h"
#include "Commands.h"

namespace tvhost {

using namespace tvapi;

namespace {

// The still of the layout as the main program saves it; layouts 3 and 4 are refused when parsing.
void CaptureStill(Session& s, const std::string& file) {
    int32_t width = 320, height = 240;
    if (s.options().layout == CAPTURE_MODE_640X480) width = 640, height = 480;
    if (s.options().layout == CAPTURE_MODE_720X480) width = 720, height = 480;
    const uint32_t bytes = static_cast<uint32_t>(width * height * 3);
    std::vector<uint8_t> buffer(bytes, 0);
    if (s.Call("GetStillPicture", Args(bytes), GetStillPicture(s.Handle(), buffer.data(), bytes)) != 0)
        return;
    if (!WriteBitmap(file, width, height, buffer.data(), bytes)) {
        s.Fail("cannot write the still to " + file);
        return;
    }
    s.Value("still " + file + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
            std::to_string(bytes + 54) + " bytes");
}

}  // namespace

void RunPreview(Session& s) {
    const Options& o = s.options();
    tag_TVAPI_HANDLE* h = s.Handle();
    if (s.Call("InitTVCapture", Args(o.layout, 1), InitTVCapture(h, s.Window(), o.layout, 1)) != 0) return;
    Tune(s);
    if (s.Call("StartPreview", "", StartPreview(h)) != 0) {
        s.Call("CloseTVCapture", "", CloseTVCapture(h));
        return;
    }
    ApplyShownOptions(s);
    s.Wait(static_cast<uint32_t>(o.seconds * 1000));
    if (!o.still.empty() && !Interrupted()) CaptureStill(s, o.still);
    StopLive(s);
}

}  // namespace tvhost
