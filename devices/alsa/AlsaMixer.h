#pragma once
// A sound card's mixer through the ALSA simple mixer, shaped as the mixer interface expects: the
// speakers destination has a source line for each element with a playback side (its playback
// switch as mute, its playback volume as volume), the wave-in destination one for each element
// with a capture volume (as the recording level). Volumes are scaled to 0..0xFFFF; a joined or
// mono control is uniform.

#include <string>
#include <vector>

#include "MixerBackend.h"

namespace devices {

class AlsaMixer : public MixerBackend {
  public:
    // `control` names the control device: "hw:0", or a control plug-in's name.
    explicit AlsaMixer(std::string control) : control_(std::move(control)) {}
    MMRESULT Open(std::unique_ptr<MixerSession>* session) override;

  private:
    std::string control_;
};

// One for each sound card of the machine ("hw:N").
std::vector<std::shared_ptr<MixerBackend>> AlsaMixers();

}  // namespace devices
