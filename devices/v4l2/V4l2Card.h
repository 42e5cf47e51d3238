#pragma once
// A real capture card through V4L2 (an analog TV tuner driver): the tuner's frequency, signal and
// sound modes, the inputs as the crossbar's routes, the standard NTSC-M-JP, the picture controls
// and the mute as the route to no sound, all on a control descriptor of the card's own, so tuning
// works while no stream runs. Its streams come from v4l2src: one device stream split by a tee into
// the capture and preview pins, each scaled and converted to the format its pin is given.

#include <memory>
#include <string>
#include <vector>

#include "Card.h"
#include "V4l2SystemCalls.h"

struct v4l2_queryctrl;

namespace devices {

class V4l2Card : public Card {
  public:
    // Null when the device cannot be opened or is not a TV capture device with a tuner. A name
    // already taken by another card gets " #2", " #3", ...
    static std::shared_ptr<V4l2Card> Open(const std::string& path,
                                          const std::vector<std::string>& taken = {});
    ~V4l2Card() override;

    const std::string& Path() const { return path_; }
    HRESULT BuildVideoCapture(GstBin* bin) override;

  protected:
    HRESULT applyCarrier(uint32_t carrierKHz) override;
    bool applyDivider(uint32_t divider, uint32_t control) override;
    int32_t signal() override;
    std::chrono::milliseconds lockTime() const override;
    int32_t supportedModes() const override { return supportedModes_; }
    int32_t availableModes() override;
    HRESULT applyAudioMode(int32_t mode) override;
    HRESULT applyVideoRoute(int32_t input) override;
    HRESULT applyAudioRoute(int32_t input) override;
    HRESULT applyTVFormat(int32_t format) override;
    HRESULT procAmpRange(int32_t property, ProcAmpRange* range) override;
    HRESULT applyProcAmp(int32_t property, int32_t value) override;
    HRESULT readProcAmp(int32_t property, int32_t* value) override;

  private:
    V4l2Card(std::string name, std::string path, const V4l2SystemCalls& calls, int fd);
    int ioctl(unsigned long request, void* argument) const;
    bool setFrequency(uint32_t units);
    bool queryControl(uint32_t id, v4l2_queryctrl* out) const;

    std::string path_;
    V4l2SystemCalls calls_;  // the table the descriptor was opened through
    int fd_;
    bool lowUnits_ = false;  // the tuner counts in 62.5 Hz instead of 62.5 kHz
    int32_t supportedModes_ = AMTVAUDIO_MODE_MONO;
    int32_t inputs_[3] = {-1, -1, -1};  // V4L2 inputs of the composite, tuner and S-video pins
};

// The TV capture devices among /dev/video0../dev/video15, named after their cards.
std::vector<std::shared_ptr<V4l2Card>> V4l2Cards();

}  // namespace devices
