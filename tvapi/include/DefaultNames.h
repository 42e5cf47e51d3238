#pragma once
// The device and pin names a fresh machine's handle holds, slot by slot: they find the simulated
// card and sound card. The video capture filter's pin names are Shift-JIS: キャプチャ, プレビュー.

#include <cstring>

#include "TvapiHandle.h"

namespace tvapi {

inline constexpr const char* kDefaultNames[NAME_SLOT_COUNT] = {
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
    "\x83\x76\x83\x8c\x83\x72\x83\x85\x81\x5b",
};

// Every name slot of `handle` set to its default.
inline void SetDefaultNames(tag_TVAPI_HANDLE* handle) {
    for (int slot = 0; slot < NAME_SLOT_COUNT; ++slot)
        std::strcpy(handle->szNames[slot], kDefaultNames[slot]);
}

}  // namespace tvapi
