#pragma once
// The device names the main program writes into a new handle before it opens a mode.
#include <cstring>

#include "Gantrel.h"

namespace tvbench {

inline void SetCardNames(tvapi::tag_TVAPI_HANDLE* h) {
    static constexpr const char* kNames[tvapi::NAME_SLOT_COUNT] = {
        "Brivon TvTuner",
        "Brivon TvAudio",
        "Brivon Crossbar",
        "Brivon Capture",
        "Crystal",
        "1: Video Tuner In",
        "3: Audio Tuner In",
        "0:",
        "1:",
        "AUX",
        "AUX",
        "Video In",
        "Audio In",
        "\x83\x4c\x83\x83\x83\x76\x83\x60\x83\x83",
        "\x83\x76\x83\x8c\x83\x72\x83\x85\x81\x5b"};
    for (int slot = 0; slot < tvapi::NAME_SLOT_COUNT; ++slot)
        std::strcpy(h->szNames[slot], kNames[slot]);
}

}  // namespace tvbench
