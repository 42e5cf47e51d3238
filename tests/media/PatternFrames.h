#pragma once
// Which picture of the driver's moving test pattern a rendered frame is: the scrolling bars and the
// bouncing square place every picture of a recording, so the frame number is the pattern's frame
// counter. The pattern is made by the driver's own code, compared on a grid of luma samples.

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "PatternVideo.h"

namespace testsupport {

class PatternFrames {
  public:
    static constexpr unsigned kWidth = 720, kHeight = 480, kStep = 8;

    explicit PatternFrames(unsigned count) {
        encodeDriver::PatternVideo video(kWidth, kHeight, count, false);
        std::vector<uint8_t> frame;
        while (video.next(frame)) {
            std::vector<uint8_t> grid;
            for (unsigned r = kStep / 2; r < kHeight; r += kStep)
                for (unsigned c = kStep / 2; c < kWidth; c += kStep)
                    grid.push_back(frame[static_cast<size_t>(r) * kWidth + c]);
            grids_.push_back(std::move(grid));
        }
    }

    // The frame number of a 720x480 YUY2 picture (Y at every even byte); -1 for another size.
    int Identify(const std::vector<uint8_t>& yuy2) const {
        if (yuy2.size() != size_t(kWidth) * kHeight * 2) return -1;
        std::vector<uint8_t> grid;
        for (unsigned r = kStep / 2; r < kHeight; r += kStep)
            for (unsigned c = kStep / 2; c < kWidth; c += kStep)
                grid.push_back(yuy2[(static_cast<size_t>(r) * kWidth + c) * 2]);
        int best = -1;
        long bestCost = std::numeric_limits<long>::max();
        for (size_t n = 0; n < grids_.size(); ++n) {
            long cost = 0;
            for (size_t i = 0; i < grid.size(); ++i)
                cost += std::labs(long(grid[i]) - long(grids_[n][i]));
            if (cost < bestCost) {
                bestCost = cost;
                best = static_cast<int>(n);
            }
        }
        return best;
    }

  private:
    std::vector<std::vector<uint8_t>> grids_;
};

}  // namespace testsupport

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "IVideoRendererProbe.h"

namespace testsupport {

// Notes which picture each newly rendered frame is, with the time it was seen (polled every
// millisecond: pictures come every 33 ms).
class FrameWatcher {
  public:
    struct Seen {
        int picture;
        std::chrono::steady_clock::time_point at;
    };
    FrameWatcher(media::IVideoRendererProbe* probe, const PatternFrames& pattern)
        : thread_([this, probe, &pattern] {
              int64_t count = 0;
              while (!stop_) {
                  int64_t now = 0;
                  probe->GetFrameCount(&now);
                  if (now != count) {
                      count = now;
                      std::vector<uint8_t> last;
                      if (media::SUCCEEDED(probe->GetLastFrame(&last, nullptr))) {
                          const Seen s{pattern.Identify(last), std::chrono::steady_clock::now()};
                          std::lock_guard lock(mutex_);
                          seen_.push_back(s);
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~FrameWatcher() {
        stop_ = true;
        thread_.join();
    }
    // The first picture after `since` that does not go on from the one before it (playback that
    // was already under way when a seek began), and when it came; -1 when none came.
    Seen FirstJumpAfter(std::chrono::steady_clock::time_point since) const {
        std::lock_guard lock(mutex_);
        int previous = -2;
        for (const auto& s : seen_) {
            if (s.at >= since && s.picture != previous + 1) return s;
            previous = s.picture;
        }
        return {-1, since};
    }

  private:
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    std::thread thread_;
};

}  // namespace testsupport
