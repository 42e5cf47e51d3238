#pragma once
// The simulated sound card's capture pin: a live 48 kHz 16-bit stereo source of what the enabled
// input carries, scaled by its recording level, in 10 ms buffers whose offsets are sample
// positions.

#include <gst/gst.h>

#include <memory>

#include "DeviceTypes.h"

namespace devices {

class SimulatedSoundCard;

HRESULT AddSimulatedAudioPin(GstBin* bin, std::shared_ptr<SimulatedSoundCard> card);

// One full-scale period table per tone: sample n of a tone of f Hz at 48 kHz is
// table[(n x f) mod 48000] (amplitude 1.0 = 32767).
const int16_t* ToneTable(uint32_t hz);

}  // namespace devices
