// tvhost timeshift: the main program's time-shift start (the recorder, the wait by bit rate, the
// player on the growing file), a pause, a seek back and a catch-up, and its stop order.
#include <algorithm>
#include <cstdio>

#include "Commands.h"
#include "Gantrel.h"
#include "Holdspool.h"
#include "Rewindle.h"
#include "clock/Clock.h"

namespace tvhost {

using namespace tvapi;

namespace {

constexpr int32_t kAudioBitRate = 224000;
constexpr int32_t kMpeg2 = 2;
constexpr int32_t kKbps = 4000;  // the time-shift's normal rate
constexpr int32_t kThumbnailsByCount = 2;
constexpr int32_t kThumbnailsOnFailure = 5;
constexpr int64_t kCatchUpDelay = 50000000;  // 5 s behind the recorder

// How long the recorder runs before the player is attached, by the video bit rate.
uint32_t AttachWaitMs(int32_t kbps) {
    // The higher of the two listed rates waits less, since its file fills faster: 4000 kbit/s
    // waits 3000 ms and 3000 kbit/s waits 4000 ms. Other rates get 5000 ms.
    switch (kbps) {
        case 3000:
            return 4000;
        case 4000:
            return 3000;
        default:
            return 5000;
    }
}

class TimeShift {
  public:
    // Copies the handle, so the session must be open before this object is made.
    explicit TimeShift(Session& s) : s_(s), h_(s.Handle()) {}

    bool Start();
    void Stop();
    // Plays for `seconds` (at least one report), position and duration once a second.
    bool PlayFor(double seconds);
    void Pause(double seconds);
    void Rewind(double seconds);
    void CatchUp();
    double Elapsed() const { return (platform::tickCount() - start_) / 1000.0; }

  private:
    void Report();
    // The position is in units of 100 ns, like the values GetPlayingPosition and GetDuration give.
    void SeekTo(int64_t position) {
        s_.Call("SetPlayingPosition", Args(position, 1, 1), SetPlayingPosition(h_, position, 1, 1));
    }

    Session& s_;
    tag_TVAPI_HANDLE* h_;
    uint32_t start_ = 0;
};

// Brings up the recorder, waits, then attaches the player to the same file. On false the function
// has already done its own closing, so Stop must not follow.
bool TimeShift::Start() {
    const Options& o = s_.options();
    const char* file = o.output.c_str();
    if (s_.Call("InitTimeShiftRecord", Args(o.output, kKbps, kAudioBitRate, kMpeg2, o.quality),
                InitTimeShiftRecord(h_, file, kKbps, kAudioBitRate, kMpeg2,
                                    static_cast<int32_t>(o.quality))) != 0)
        return false;
    const _INPUT_SOURCE input = o.Input();
    s_.Call("SetInputMode", Args(input), SetInputMode(h_, input));
    // Composite and S-Video have no channel to tune, so SetChannel is left out for them.
    const bool tuner = input == INPUT_SOURCE_ANTENNA || input == INPUT_SOURCE_CABLE;
    auto closeRecord = [&] { s_.Call("CloseTimeShiftRecord", Args(0, 2), CloseTimeShiftRecord(h_, 0, 2)); };
    if (tuner && s_.Call("SetChannel", Args(o.DispChannel(), o.channel % 100),
                         SetChannel(h_, o.DispChannel(), o.channel % 100)) != 0) {
        closeRecord();
        return false;
    }
    if (s_.Call("StartTimeShiftRecord", "", StartTimeShiftRecord(h_)) != 0) {
        closeRecord();
        return false;
    }
    // The player is attached only once the file holds this much.
    const uint32_t waitMs = AttachWaitMs(kKbps);
    s_.Value("waiting " + std::to_string(waitMs) + " ms");
    // False means an interrupt: the recorder is running by now and has to be stopped before it is
    // closed.
    if (!s_.Wait(waitMs)) {
        s_.Call("StopTimeShiftRecord", "", StopTimeShiftRecord(h_));
        closeRecord();
        return false;
    }
    if (s_.Call("InitTimeShiftPlay", Args(o.output, 1), InitTimeShiftPlay(h_, file, s_.Window(), 1)) != 0) {
        s_.Call("CloseTimeShiftPlay", "", CloseTimeShiftPlay(h_));
        closeRecord();
        return false;
    }
    // The player exists but does not run, so it is closed without a stop, after the recorder has
    // stopped writing.
    if (s_.Call("StartTimeShiftPlay", "", StartTimeShiftPlay(h_)) != 0) {
        s_.Call("StopTimeShiftRecord", "", StopTimeShiftRecord(h_));
        s_.Call("CloseTimeShiftPlay", "", CloseTimeShiftPlay(h_));
        closeRecord();
        return false;
    }
    // Taken once the player runs, so the wait before attaching does not count towards the seconds
    // asked for.
    start_ = platform::tickCount();
    return true;
}

// Stops the player, then the recorder that feeds it, and closes them in the same order. When a
// step fails, the steps left are still carried out without the pause, and the recorder is closed
// with kThumbnailsOnFailure in place of 0.
void TimeShift::Stop() {
    auto closeOnFailure = [&] {
        s_.Call("CloseTimeShiftRecord", Args(kThumbnailsOnFailure, kThumbnailsByCount),
                CloseTimeShiftRecord(h_, kThumbnailsOnFailure, kThumbnailsByCount));
    };
    if (s_.Call("StopTimeShiftPlay", "", StopTimeShiftPlay(h_)) != 0) {
        s_.Call("StopTimeShiftRecord", "", StopTimeShiftRecord(h_));
        s_.Call("CloseTimeShiftPlay", "", CloseTimeShiftPlay(h_));
        closeOnFailure();
        return;
    }
    if (s_.Call("StopTimeShiftRecord", "", StopTimeShiftRecord(h_)) != 0) {
        s_.Call("CloseTimeShiftPlay", "", CloseTimeShiftPlay(h_));
        closeOnFailure();
        return;
    }
    platform::sleepMs(1000);  // not cut short: the stop order keeps its pause
    if (s_.Call("CloseTimeShiftPlay", "", CloseTimeShiftPlay(h_)) != 0) {
        closeOnFailure();
        return;
    }
    // The buffer makes no thumbnails.
    s_.Call("CloseTimeShiftRecord", Args(0, kThumbnailsByCount),
            CloseTimeShiftRecord(h_, 0, kThumbnailsByCount));
}

// A value that cannot be read drops this one report; playing goes on. The delay is how far the
// picture lies behind the recorder: position 7 s and duration 12 s give 5 s.
void TimeShift::Report() {
    int64_t position = 0, duration = 0;
    if (s_.Call("GetPlayingPosition", "", GetPlayingPosition(h_, &position), true) != 0) return;
    if (s_.Call("GetDuration", "", GetDuration(h_, &duration), true) != 0) return;
    s_.Value("position " + Seconds(position, 1) + " s duration " + Seconds(duration, 1) + " s delay " +
             Seconds(duration - position, 1) + " s");
}

// The last wait is cut to what is left: 2.5 s waits 1000, 1000 and then about 500 ms, with a
// report after each. The comparison before the subtraction keeps the unsigned difference from
// wrapping once the time is up.
bool TimeShift::PlayFor(double seconds) {
    const uint32_t from = platform::tickCount();
    const uint32_t totalMs = static_cast<uint32_t>(seconds * 1000);
    do {
        const uint32_t done = platform::tickCount() - from;
        if (!s_.Wait(std::min<uint32_t>(1000, totalMs > done ? totalMs - done : 0))) return false;
        Report();
    } while (platform::tickCount() - from < totalMs);
    return true;
}

// The recorder runs on meanwhile, so the reported delay grows. Playing is resumed even when the
// wait was interrupted; the caller's next PlayFor then returns false at once.
void TimeShift::Pause(double seconds) {
    if (s_.Call("PauseTimeShiftPlay", "", PauseTimeShiftPlay(h_)) != 0) return;
    PlayFor(seconds);
    s_.Call("StartTimeShiftPlay", "", StartTimeShiftPlay(h_));
}

void TimeShift::Rewind(double seconds) {
    int64_t position = 0;
    if (s_.Call("GetPlayingPosition", "", GetPlayingPosition(h_, &position)) != 0) return;
    // Held at the start of the file: 10 s back from 6 s seeks to 0, not to -4 s.
    SeekTo(std::max<int64_t>(0, position - static_cast<int64_t>(seconds * 1e7)));
}

void TimeShift::CatchUp() {
    int64_t duration = 0;
    if (s_.Call("GetDuration", "", GetDuration(h_, &duration)) != 0) return;
    // A duration of 120 s seeks to 115 s; a recording shorter than 5 s is played from its start.
    SeekTo(std::max<int64_t>(0, duration - kCatchUpDelay));
}

}  // namespace

void RunTimeShift(Session& s) {
    const Options& o = s.options();
    TimeShift t(s);
    if (!t.Start()) return;
    ApplyShownOptions(s);
    // Each step after a second of play; what is left of the seconds asked for plays at the end.
    bool going = true;
    // Once a PlayFor is interrupted, going stays false and the remaining steps are passed over.
    if (o.pause > 0 && going) {
        going = t.PlayFor(1);
        if (going) t.Pause(o.pause);
    }
    if (o.rewind > 0 && going) {
        going = t.PlayFor(1);
        if (going) t.Rewind(o.rewind);
    }
    if (o.catchUp && going) {
        going = t.PlayFor(1);
        if (going) t.CatchUp();
    }
    // With 30 s asked for and 12 s gone, 18 s are left. If the steps took longer than that, 0
    // still gives one last report.
    if (going) t.PlayFor(std::max(o.seconds - t.Elapsed(), 0.0));
    // Reached after an interrupt too, since Start succeeded and both graphs need closing.
    t.Stop();
}

}  // namespace tvhost
