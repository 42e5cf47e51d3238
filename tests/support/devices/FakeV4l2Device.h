#pragma once
// A V4L2 analog TV card behind the V4L2 backend's system-call table, for tests: a tuner whose
// signal and sound channels follow the stations of a card configuration, the inputs "Television",
// "Composite1" and "S-Video", a standard, picture controls (brightness, contrast, saturation, hue,
// colour killer) and the audio mute. Every ioctl that changes something is logged. Installing it
// registers its card ("Fakecard 7134" at /dev/video3); destroying it puts the real calls back.

#include <linux/videodev2.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CardConfig.h"

namespace testsupport {

class FakeV4l2Device {
  public:
    static constexpr const char* kPath = "/dev/video3";
    static constexpr const char* kCardName = "Fakecard 7134";

    explicit FakeV4l2Device(devices::CardConfig stations = devices::DefaultCardConfig());
    ~FakeV4l2Device();
    FakeV4l2Device(const FakeV4l2Device&) = delete;
    FakeV4l2Device& operator=(const FakeV4l2Device&) = delete;

    // "S_FREQUENCY 3680", "S_INPUT 0", "S_STD NTSC-M-JP", "S_TUNER LANG1", "S_CTRL brightness 140",
    // "S_CTRL mute 1", in order.
    std::vector<std::string> Log() const;
    void ClearLog();
    uint32_t FrequencyUnits() const;  // 62.5 kHz
    int OpenDescriptors() const;

  private:
    static int open(const char* path, int flags);
    static int close(int fd);
    static int ioctl(int fd, unsigned long request, void* argument);
    int handle(unsigned long request, void* argument);
    const devices::Station* station() const;  // at the tuned frequency
    void log(std::string entry);

    mutable std::mutex mutex_;
    devices::CardConfig stations_;
    std::vector<std::string> log_;
    int open_ = 0;
    uint32_t frequency_ = 0;
    uint32_t input_ = 0;
    v4l2_std_id std_ = V4L2_STD_NTSC_M;
    uint32_t audmode_ = V4L2_TUNER_MODE_STEREO;
    std::map<uint32_t, int32_t> controls_;
};

}  // namespace testsupport
