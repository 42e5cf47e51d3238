#pragma once
// One opened sound-card mixer line with copies of its controls, as the mixer library fills it; two
// of them live in the TV API handle.

#include <cstdint>

namespace tvapi {

// An opened mixer device of the mixer backend; never dereferenced here.
struct HMIXER__;
using HMIXER = HMIXER__*;

inline constexpr int MIXER_SHORT_NAME_CHARS = 16;
inline constexpr int MIXER_LONG_NAME_CHARS = 64;

// A mixer control, copied whole: id, type, flags, item count, names, bounds and metrics.
struct MIXERCONTROL {
    uint32_t cbStruct;
    uint32_t dwControlID;
    uint32_t dwControlType;
    uint32_t fdwControl;
    uint32_t cMultipleItems;
    char szShortName[MIXER_SHORT_NAME_CHARS];
    char szName[MIXER_LONG_NAME_CHARS];
    union {
        struct {
            int32_t lMinimum;
            int32_t lMaximum;
        };
        struct {
            uint32_t dwMinimum;
            uint32_t dwMaximum;
        };
        uint32_t dwReserved[6];
    } Bounds;
    union {
        uint32_t cSteps;
        uint32_t cbCustomData;
        uint32_t dwReserved[6];
    } Metrics;
};

struct tag_MixerPARAM {
    HMIXER hMixer;
    MIXERCONTROL mxcMute;
    MIXERCONTROL mxcVolume;
    uint32_t cPlaybackChannels;
    MIXERCONTROL mxcRecordLevel;
    uint32_t cRecordChannels;
};

}  // namespace tvapi
