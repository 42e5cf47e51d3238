#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "quenmark.h"

namespace encodeDriver {

// Keeps video and audio pushes within a second of media time of each other. Files and the built-in
// sources can be read far faster than they are coded; the multiplexer holds what one stream codes
// ahead of the other, so unpaced input would make memory grow with the length of the run.
class MediaPacer {
  public:
    enum Stream { kVideo, kAudio };
    static constexpr double kLeadSeconds = 1.0;

    // Waits, in bounded steps, until `stream` at `seconds` is no more than the lead ahead of the
    // other stream, the other stream has ended, or the run has.
    void waitTurn(Stream stream, double seconds) {
        std::unique_lock lock(mutex_);
        const Stream other = stream == kVideo ? kAudio : kVideo;
        while (!ended_[other] && seconds > time_[other] + kLeadSeconds && QuenmarkRunning())
            changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    void pushed(Stream stream, double seconds) {
        std::lock_guard lock(mutex_);
        time_[stream] = seconds;
        changed_.notify_all();
    }
    void ended(Stream stream) {
        std::lock_guard lock(mutex_);
        ended_[stream] = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    double time_[2] = {0, 0};
    bool ended_[2] = {false, false};
};

}  // namespace encodeDriver
