#pragma once
// The device filters of every card and sound card of the process, in the media layer's device
// directory: for a card "<name> TvTuner", "<name> TvAudio", "<name> Crossbar", "<name> Capture";
// for a sound card its own name. The simulated card ("Brivon") and sound card ("Crystal Simulated
// Audio") come first, whose names the TV API's defaults find; V4L2 cards and ALSA sound cards
// follow under their drivers' names. TVS_NO_SIMULATED_DEVICES=1 hides the simulated ones (for
// tests of a machine without devices). Loading this library registers them.

#include <memory>
#include <vector>

#include "Card.h"
#include "SoundCard.h"

namespace devices {

inline constexpr const char* kTunerSuffix = " TvTuner";
inline constexpr const char* kTvAudioSuffix = " TvAudio";
inline constexpr const char* kCrossbarSuffix = " Crossbar";
inline constexpr const char* kCaptureSuffix = " Capture";

// True while TVS_NO_SIMULATED_DEVICES is set to a non-empty value other than "0".
bool SimulatedDevicesHidden();

// Registers the devices as the environment and the machine have them now (again: after a test
// changed the environment or the V4L2 system calls), removing those that went away.
void RegisterCardDevices();

std::vector<std::shared_ptr<Card>> Cards();
std::vector<std::shared_ptr<SoundCard>> SoundCards();

// The card the vendor library drives: the one whose tuner filter was made last, else the first.
std::shared_ptr<Card> CurrentCard();
void SetCurrentCard(const std::shared_ptr<Card>& card);

}  // namespace devices
