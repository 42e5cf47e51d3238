#pragma once
// Keeps video and audio pushes within a second of media time of each other. Files and the built-in
// sources can be read far faster than they are coded; the multiplexer holds what one stream codes
// ahead of the other, so unpaced input would make memory grow with the length of the run.
//
// Every wait makes progress or ends: a stream waits only while the other is more than the lead
// behind it and has neither ended nor stopped waiting itself; when both would wait, the one
// further behind goes on. Media time passes also for frames that are skipped, never pushed.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace encodeDriver {

class MediaPacer {
  public:
    enum Stream { kVideo, kAudio };
    static constexpr double kLeadSeconds = 1.0;

    // Returns when `stream` may push what ends at `seconds`, or at once after stop().
    void waitTurn(Stream stream, double seconds) {
        std::unique_lock lock(mutex_);
        const Stream other = stream == kVideo ? kAudio : kVideo;
        waitingFor_[stream] = seconds;
        waiting_[stream] = true;
        changed_.notify_all();
        while (!stopped_ && !ended_[other] && seconds > time_[other] + kLeadSeconds &&
               !(waiting_[other] && waitingFor_[other] >= seconds))
            changed_.wait_for(lock, std::chrono::milliseconds(100));
        waiting_[stream] = false;
    }
    // Media time of `stream` has reached `seconds` (pushed or skipped).
    void reached(Stream stream, double seconds) {
        std::lock_guard lock(mutex_);
        time_[stream] = seconds;
        changed_.notify_all();
    }
    void ended(Stream stream) {
        std::lock_guard lock(mutex_);
        ended_[stream] = true;
        changed_.notify_all();
    }
    // Ends every wait, now and later: the run is over or being ended.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    bool stopped() const {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    double time_[2] = {0, 0};
    double waitingFor_[2] = {0, 0};
    bool waiting_[2] = {false, false};
    bool ended_[2] = {false, false};
    bool stopped_ = false;
};

}  // namespace encodeDriver
