// tvhost play: the main program's file play: open, play (a pause first), position and duration
// once a second, stop and close.
#include <algorithm>

#include "Commands.h"
#include "Gantrel.h"
#include "Windrel.h"
#include "clock/Clock.h"

namespace tvhost {

using namespace tvapi;

// Returns early only when the file cannot be opened. After that, a failed step skips the playing
// but still goes through the stop and close at the end.
void RunPlay(Session& s) {
    const Options& o = s.options();
    tag_TVAPI_HANDLE* h = s.Handle();
    if (s.Call("InitFilePlay", Args(o.playFile, 1), InitFilePlay(h, o.playFile.c_str(), s.Window(), 1)) != 0)
        return;
    // Pausing first lets the position and speed be set before the file starts to run.
    bool playing = s.Call("PauseFilePlay", "", PauseFilePlay(h)) == 0;
    if (playing && o.seek) {
        // Seconds become 100 ns units: 2.5 s gives 25000000.
        const int64_t position = static_cast<int64_t>(*o.seek * 1e7);
        s.Call("SetPlayingPosition", Args(position, 1, 1), SetPlayingPosition(h, position, 1, 1));
    }
    if (playing && o.speed) s.Call("SetPlayingSpeed", Args(*o.speed), SetPlayingSpeed(h, *o.speed));
    playing = playing && s.Call("StartFilePlay", "", StartFilePlay(h)) == 0;
    if (playing) {
        ApplyShownOptions(s);
        // Unsigned differences stay right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        const uint32_t from = platform::tickCount();
        const uint32_t totalMs = static_cast<uint32_t>(o.seconds * 1000);
        // The test is at the end, so even "--seconds 0" reads the position once.
        do {
            const uint32_t done = platform::tickCount() - from;
            // The last wait is shortened: 2.5 s waits about 1000, 1000 and 500 ms. The comparison
            // keeps the subtraction from wrapping once the time is over.
            if (!s.Wait(std::min<uint32_t>(1000, totalMs > done ? totalMs - done : 0))) break;
            int64_t position = 0, duration = 0;
            if (s.Call("GetPlayingPosition", "", GetPlayingPosition(h, &position), true) != 0) break;
            if (s.Call("GetDuration", "", GetDuration(h, &duration), true) != 0) break;
            s.Value("position " + Seconds(position, 1) + " s duration " + Seconds(duration, 1) + " s");
        } while (platform::tickCount() - from < totalMs);
    }
    s.Call("StopFilePlay", "", StopFilePlay(h));
    s.Call("CloseFilePlay", "", CloseFilePlay(h));
}

}  // namespace tvhost
