#pragma once
// A real sound card through ALSA: its inputs are the mixer elements with a capture switch (enabling
// one switches the others off, as a recording source selector does), its capture pin records from
// alsasrc, converted to 48 kHz 16-bit stereo.

#include <memory>
#include <string>
#include <vector>

#include "SoundCard.h"

namespace devices {

class AlsaSoundCard : public SoundCard {
  public:
    // `control` names the control device ("hw:0"), `pcm` the capture device ("plughw:0").
    // Null when the control device cannot be opened.
    static std::shared_ptr<AlsaSoundCard> Open(const std::string& control, const std::string& pcm);

    std::vector<std::string> Inputs() const override { return inputs_; }
    HRESULT SetInputEnabled(const std::string& input, bool enable) override;
    HRESULT InputEnabled(const std::string& input, bool* enabled) override;
    HRESULT BuildAudioCapture(GstBin* bin) override;
    std::string PlaybackDevice() const override { return pcm_; }

  private:
    AlsaSoundCard(std::string name, std::string control, std::string pcm)
        : SoundCard(std::move(name)), control_(std::move(control)), pcm_(std::move(pcm)) {}
    std::string control_, pcm_;
    std::vector<std::string> inputs_;
};

// The sound cards of the machine that can record.
std::vector<std::shared_ptr<AlsaSoundCard>> AlsaSoundCards();

// The element the capture pin records from ("alsasrc", given the device); tests record from a
// source of their own with the same bin around it.
std::string AlsaStreamFactory();
void SetAlsaStreamFactory(const char* factory);

}  // namespace devices
