#pragma once
// The simulated card's pictures, prepared once per source and format and copied into each frame:
// colour bars for a received station, a grey ramp for the composite input, a checkerboard for
// S-video, black with nothing routed, and snow (a pool of noise that each frame takes a window of).

#include <cstdint>
#include <vector>

#include "PictureFormat.h"

namespace devices {

enum class Scene { Snow, Black, ColourBars, Composite, SVideo };

// The picture controls as the simulated decoder applies them.
struct PictureControls {
    int32_t brightness = 128;  // 0..255: added to luma, 128 adds nothing
    int32_t contrast = 128;    // 0..255: luma gain around black, 128 = 1
    int32_t hue = 0;           // -180..180 degrees of chroma rotation
    int32_t saturation = 128;  // 0..255: chroma gain, 128 = 1
    int32_t gamma = 100;       // 1..500: luma exponent 100 / gamma
    int32_t colorEnable = 1;   // 0 drops the colour
    friend bool operator==(const PictureControls&, const PictureControls&) = default;
};

std::vector<uint8_t> PrepareScene(Scene scene, const PictureFormat& format, const PictureControls& controls);

// Noise of more than two frames; SnowWindow gives where frame n's copy starts.
std::vector<uint8_t> PrepareSnow(const PictureFormat& format);
size_t SnowWindow(const PictureFormat& format, uint64_t frame);

}  // namespace devices
