/*
 * Opens and loads an ALSA simple mixer, lists its active elements and closes it on destruction. A
 * handle that failed to open stays usable as an empty one: it lists nothing and finds nothing.
 * Element pointers belong to the mixer and must not outlive the handle.
 */
#include "AlsaMixerHandle.h"

namespace devices {

AlsaMixerHandle::AlsaMixerHandle(const std::string& control) {
    snd_mixer_t* m = nullptr;
    if (snd_mixer_open(&m, 0) < 0) return;
    // The simple element class must be registered before the load, which creates the elements
    // through it. The member is set only after every step has succeeded.
    if (snd_mixer_attach(m, control.c_str()) < 0 || snd_mixer_selem_register(m, nullptr, nullptr) < 0 ||
        snd_mixer_load(m) < 0) {
        snd_mixer_close(m);
        return;
    }
    mixer_ = m;
}

AlsaMixerHandle::~AlsaMixerHandle() {
    if (mixer_) snd_mixer_close(mixer_);
}

void AlsaMixerHandle::refresh() {
    if (mixer_) snd_mixer_handle_events(mixer_);
}

std::vector<snd_mixer_elem_t*> AlsaMixerHandle::elements() const {
    std::vector<snd_mixer_elem_t*> out;
    if (!mixer_) return out;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e; e = snd_mixer_elem_next(e))
        if (snd_mixer_selem_is_active(e)) out.push_back(e);
    return out;
}

// Gives the first active element of that name, or null.
snd_mixer_elem_t* AlsaMixerHandle::find(const std::string& name) const {
    for (snd_mixer_elem_t* e : elements())
        if (name == snd_mixer_selem_get_name(e)) return e;
    return nullptr;
}

std::string AlsaCardName(const std::string& control) {
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, control.c_str(), 0) < 0) return "";
    snd_ctl_card_info_t* info;
    snd_ctl_card_info_alloca(&info);
    std::string name;
    if (snd_ctl_card_info(ctl, info) >= 0) name = snd_ctl_card_info_get_name(info);
    snd_ctl_close(ctl);
    return name;
}

// The list is never empty, so callers may take its front.
std::vector<snd_mixer_selem_channel_id_t> AlsaChannels(snd_mixer_elem_t* e, bool capture) {
    const bool mono = capture ? snd_mixer_selem_is_capture_mono(e) : snd_mixer_selem_is_playback_mono(e);
    if (mono) return {SND_MIXER_SCHN_MONO};
    return {SND_MIXER_SCHN_FRONT_LEFT, SND_MIXER_SCHN_FRONT_RIGHT};
}

}  // namespace devices
