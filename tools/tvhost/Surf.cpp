// tvhost surf: the channel mosaic's surf graph, one picture of each channel saved as a BMP.
#include <vector>

#include "Bitmap.h"
#include "Commands.h"
#include "Gantrel.h"
#include "Glancer.h"

namespace tvhost {

using namespace tvapi;

void RunSurf(Session& s) {
    const Options& o = s.options();
    tag_TVAPI_HANDLE* h = s.Handle();
    BITMAPINFO format{};
    if (s.Call("InitTVSurf", "", InitTVSurf(h, &format)) != 0) return;
    const int32_t width = format.bmiHeader.biWidth;
    // A negative height in a bitmap header marks rows stored top-down; the size itself is the
    // absolute value.
    const int32_t height =
        format.bmiHeader.biHeight < 0 ? -format.bmiHeader.biHeight : format.bmiHeader.biHeight;
    s.Value("format " + std::to_string(width) + "x" + std::to_string(height) + " " +
            std::to_string(format.bmiHeader.biBitCount) + " bits");
    if (s.Call("StartTVSurf", "", StartTVSurf(h)) == 0) {
        ApplyShownOptions(s);
        // Three bytes a pixel: 320x240 takes 230400 bytes. The one buffer is used again for each
        // channel.
        const uint32_t bytes = static_cast<uint32_t>(width * height * 3);
        std::vector<uint8_t> picture(bytes, 0);
        for (int32_t channel : o.channels) {
            // Leaves the loop, not the function, so the graph is still stopped and closed after
            // Ctrl-C.
            if (Interrupted()) break;
            s.Call("SetInputMode", Args(INPUT_SOURCE_ANTENNA), SetInputMode(h, INPUT_SOURCE_ANTENNA));
            // A channel that fails to tune or gives no picture is skipped and the next one tried;
            // Call has kept the failure for the exit code.
            if (s.Call("SetChannel", Args(channel, channel % 100), SetChannel(h, channel, channel % 100)) !=
                0)
                continue;
            if (s.Call("GetCurrentPicture", Args(bytes, 0), GetCurrentPicture(h, picture.data(), bytes, 0)) !=
                0)
                continue;
            const std::string file = o.output + "/channel-" + std::to_string(channel) + ".bmp";
            if (!WriteBitmap(file, width, height, picture.data(), bytes))
                s.Fail("cannot write the picture to " + file);
            else
                s.Value("picture " + file + " " + std::to_string(width) + "x" + std::to_string(height));
        }
        s.Call("StopTVSurf", "", StopTVSurf(h));
    }
    // Pairs with InitTVSurf, so it runs whether or not the start worked.
    s.Call("CloseTVSurf", "", CloseTVSurf(h));
}

}  // namespace tvhost
