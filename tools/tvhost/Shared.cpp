// The steps the live, time-shift and surf subcommands share.
#include <cstdio>

#include "Brisklet.h"
#include "Commands.h"
#include "Gantrel.h"

namespace tvhost {

using namespace tvapi;

// Takes units of 100 ns, ten million to the second: 15000000 with one decimal gives "1.5".
std::string Seconds(int64_t units, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(units) / 1e7);
    return text;
}

// The input goes first because SetChannel tunes within the current input. A failure is noted by
// Call and does not end the run. A channel of 113 is tuned as 13.
void Tune(Session& s) {
    const Options& o = s.options();
    tag_TVAPI_HANDLE* h = s.Handle();
    s.Call("SetInputMode", Args(o.Input()), SetInputMode(h, o.Input()));
    // The channel within its band; the input says which band.
    s.Call("SetChannel", Args(o.DispChannel(), o.channel % 100),
           SetChannel(h, o.DispChannel(), o.channel % 100));
}

void ApplyShownOptions(Session& s) {
    const Options& o = s.options();
    tag_TVAPI_HANDLE* h = s.Handle();
    if (o.voice) s.Call("SetVoiceMode", Args(*o.voice), SetVoiceMode(h, *o.voice));
    if (o.label) s.Call("SetChannelVisible", Args(1), SetChannelVisible(h, 1));
    if (o.title) {
        const COLORREF background = 0x3C2850;
        s.Call("SetTitleBGColor", Args(Hex{background}), SetTitleBGColor(h, &background));
        s.Call("DisplayTitle", Args(*o.title), DisplayTitle(h, o.title->c_str()));
    }
}

// The close runs even when the stop fails, so the graph is not left open.
void StopLive(Session& s) {
    tag_TVAPI_HANDLE* h = s.Handle();
    s.Call("StopPreview", "", StopPreview(h));
    s.Call("CloseTVCapture", "", CloseTVCapture(h));
}

}  // namespace tvhost
