#pragma once
// The machine's own mixers, when no test gave a list: the simulated sound card's (unless hidden),
// then one for each ALSA card.

#include <memory>
#include <vector>

#include "MixerBackend.h"

namespace devices {

std::vector<std::shared_ptr<MixerBackend>> SystemMixerDevices();

}  // namespace devices
