#pragma once
// One sound card as its audio capture filter shows it: named inputs (pins without data), of which
// the enabled one is captured (enabling one input disables the others, as a card's recording
// source selector does), and the output pin "Capture" (48 kHz, 16-bit stereo).

#include <gst/gst.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceTypes.h"

namespace devices {

inline constexpr const char* kAudioCapturePinName = "Capture";
inline constexpr int32_t kCaptureRate = 48000;

class SoundCard : public std::enable_shared_from_this<SoundCard> {
  public:
    explicit SoundCard(std::string name) : name_(std::move(name)) {}
    virtual ~SoundCard() = default;
    SoundCard(const SoundCard&) = delete;
    SoundCard& operator=(const SoundCard&) = delete;

    // The friendly name of its audio capture filter, the start of its mixer's name.
    const std::string& Name() const { return name_; }
    virtual std::vector<std::string> Inputs() const = 0;
    // The device the players render to under the same name; empty: the measuring null output.
    virtual std::string PlaybackDevice() const { return ""; }
    // VFW_E_NOT_FOUND for an input the card does not have.
    virtual HRESULT SetInputEnabled(const std::string& input, bool enable) = 0;
    virtual HRESULT InputEnabled(const std::string& input, bool* enabled) = 0;
    // Adds the elements and the output pad "Capture" (pin name and category set).
    virtual HRESULT BuildAudioCapture(GstBin* bin) = 0;

  private:
    std::string name_;
};

}  // namespace devices
