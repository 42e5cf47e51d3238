#pragma once
// Sound devices the players render to (category AudioRenderer): each is the audio renderer element
// on an ALSA device, or on the measuring null output when no device is named.

#include <string>

namespace media {

void RegisterAudioRenderer(const std::string& friendlyName, const std::string& alsaDevice = "");

}  // namespace media
