#pragma once
// A sample grabber callback that counts what it is given; it can hold each call for a while, to
// show what waits for a callback that runs.

#include <atomic>
#include <chrono>
#include <thread>

#include "ISampleGrabber.h"

namespace testsupport {

class SampleCounter : public media::ISampleGrabberCB {
  public:
    media::HRESULT SampleCB(double time, const media::Sample& s) override {
        hold();
        lastTime = time;
        lastLength = s.length;
        bytes += s.length;
        ++samples;
        return media::S_OK;
    }
    media::HRESULT BufferCB(double time, const uint8_t* b, int32_t length) override {
        hold();
        lastTime = time;
        lastLength = length;
        firstByte = length > 0 ? b[0] : -1;
        ++buffers;
        return media::S_OK;
    }
    // Waits up to `wait` until `n` samples came.
    bool WaitForSamples(int n, std::chrono::milliseconds wait) const {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (samples < n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return samples >= n;
    }

    std::chrono::milliseconds delay{0};
    std::atomic<bool> inside{false};
    std::atomic<int> samples{0}, buffers{0};
    std::atomic<int64_t> bytes{0};
    std::atomic<int32_t> lastLength{0};
    std::atomic<int> firstByte{0};
    std::atomic<double> lastTime{0};

  private:
    void hold() {
        if (delay.count() == 0) return;
        inside = true;
        std::this_thread::sleep_for(delay);
        inside = false;
    }
};

}  // namespace testsupport
