#pragma once
// The enumerations and the one record that cross the TV API's interfaces. Every enumeration is a
// 32-bit integer, as on Windows, so that a value outside its list still round-trips unchanged.

#include <cstdint>

namespace tvapi {

// Which mode library owns the capture card.
enum _TVAPI_MODE : int32_t {
    TVAPI_MODE_IDLE = 0,
    TVAPI_MODE_CAPTURE = 1,
    TVAPI_MODE_SURF = 2,
    TVAPI_MODE_TIMESHIFT = 3,
    TVAPI_MODE_FILEPLAY = 4,
};

// Video and sound input of the card.
enum _INPUT_SOURCE : int32_t {
    INPUT_SOURCE_ANTENNA = 0,
    INPUT_SOURCE_COMPOSITE = 1,
    INPUT_SOURCE_SVIDEO = 2,
    INPUT_SOURCE_CABLE = 3,
};

// TV sound modes as bits: one bit when a mode is set or read, an OR of bits for the supported or
// available modes.
enum _VOICE_MODE : int32_t {
    VOICE_MODE_MAIN = 1,
    VOICE_MODE_SUB = 2,
    VOICE_MODE_MAIN_SUB = 4,
    VOICE_MODE_MONO = 8,
    VOICE_MODE_STEREO = 16,
};

// Picture properties, numbered as the video processing amplifier's properties.
enum _VIDEO_PROP_ID : int32_t {
    VIDEO_PROP_BRIGHTNESS = 0,
    VIDEO_PROP_CONTRAST = 1,
    VIDEO_PROP_HUE = 2,
    VIDEO_PROP_SATURATION = 3,
    VIDEO_PROP_SHARPNESS = 4,
    VIDEO_PROP_GAMMA = 5,
    VIDEO_PROP_COLORENABLE = 6,
    VIDEO_PROP_WHITEBALANCE = 7,
    VIDEO_PROP_BACKLIGHTCOMPENSATION = 8,
    VIDEO_PROP_GAIN = 9,
};

struct tag_VIDEO_PROP_RANGE {
    int32_t lMin;
    int32_t lMax;
    int32_t lSteppingDelta;
    int32_t lDefault;
};

// Graph layout of the live capture library.
enum _CAPTURE_MODE : int32_t {
    CAPTURE_MODE_640X480 = 0,
    CAPTURE_MODE_320X240 = 1,
    CAPTURE_MODE_720X480 = 2,
    CAPTURE_MODE_720X240 = 3,
    CAPTURE_MODE_720X240_SMALL = 4,
};

}  // namespace tvapi
