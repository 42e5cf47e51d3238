#pragma once
// An ALSA simple mixer attached to one control device ("hw:0", or a control plug-in's name),
// closed with the object.

#include <alsa/asoundlib.h>

#include <string>
#include <vector>

namespace devices {

class AlsaMixerHandle {
  public:
    explicit AlsaMixerHandle(const std::string& control);
    ~AlsaMixerHandle();
    AlsaMixerHandle(const AlsaMixerHandle&) = delete;
    AlsaMixerHandle& operator=(const AlsaMixerHandle&) = delete;

    bool ok() const { return mixer_ != nullptr; }
    snd_mixer_t* get() const { return mixer_; }
    // Pulls in changes made through other handles.
    void refresh();
    // The simple elements in order.
    std::vector<snd_mixer_elem_t*> elements() const;
    snd_mixer_elem_t* find(const std::string& name) const;

  private:
    snd_mixer_t* mixer_ = nullptr;
};

// The card's name as its control device reports it ("" when it cannot be opened).
std::string AlsaCardName(const std::string& control);
// The channels of an element's playback or capture side: front left and right, or mono.
std::vector<snd_mixer_selem_channel_id_t> AlsaChannels(snd_mixer_elem_t* element, bool capture);

}  // namespace devices
