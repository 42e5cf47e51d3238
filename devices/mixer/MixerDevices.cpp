/*
 * Joins the simulated card's mixer and the ALSA mixers in a new list at each call; hiding the
 * first moves the others up one place.
 */
#include "MixerDevices.h"

#include "AlsaMixer.h"
#include "CardDevices.h"
#include "SimulatedSoundCard.h"

namespace devices {

std::vector<std::shared_ptr<MixerBackend>> SystemMixerDevices() {
    std::vector<std::shared_ptr<MixerBackend>> out;
    if (!SimulatedDevicesHidden()) out.push_back(SimulatedSoundCard::Instance()->Mixer());
    for (auto& m : AlsaMixers())
        out.push_back(m);
    return out;
}

}  // namespace devices
