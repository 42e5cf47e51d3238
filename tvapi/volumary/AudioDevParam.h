#pragma once
// One sound device that can record, as the device list gives it and the set-up screen registers it.

namespace tvapi {

inline constexpr int AUDIODEV_NAME_SIZE = 50;

// Three NUL-terminated names (Shift-JIS, as the mixer reports them).
struct tag_AUDIODEV_PARAM {
    char szMixerName[AUDIODEV_NAME_SIZE];  // the mixer's product name
    char szVideoLine[AUDIODEV_NAME_SIZE];  // the input that carries a video source's sound
    char szLineLine[AUDIODEV_NAME_SIZE];   // the line input
};

}  // namespace tvapi
