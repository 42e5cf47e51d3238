#pragma once
// One opened sound-card mixer line with copies of its controls, as the mixer library fills it; two
// of them live in the TV API handle. The mixer's own types are those of the mixer interface.

#include <cstdint>

#include "MixerTypes.h"

namespace tvapi {

using devices::HMIXER;
using devices::MIXER_LONG_NAME_CHARS;
using devices::MIXER_SHORT_NAME_CHARS;
using devices::MIXERCONTROL;

struct tag_MixerPARAM {
    HMIXER hMixer;
    MIXERCONTROL mxcMute;
    MIXERCONTROL mxcVolume;
    uint32_t cPlaybackChannels;
    MIXERCONTROL mxcRecordLevel;
    uint32_t cRecordChannels;
};

}  // namespace tvapi
