#pragma once
// The card's device and pin names and the intermediate frequency, under the layer's registry key
// in HKEY_LOCAL_MACHINE, and the sound device's names written there.

#include "AudioDevParam.h"
#include "TvapiHandle.h"

namespace gantrel {

inline constexpr const char* kLayerKey = "Software\\Vantrelle\\Pellix\\Gantrel";

// Fills every name slot and nIMFrequency: the registry's value where it is readable and fits its
// slot with the NUL, else the default.
void ReadDeviceNames(tvapi::tag_TVAPI_HANDLE* handle);

// False, writing nothing, when a name could not be read back into its slot.
bool WriteAudioDevice(const tvapi::tag_AUDIODEV_PARAM& device);

}  // namespace gantrel
