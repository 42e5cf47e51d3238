#pragma once
// The mixer control library: opens sound-card input lines on the speaker and recording sides,
// mutes them and sets their levels, and lists the sound devices that can record. It keeps no state
// of its own; everything lives in the caller's records. Each export returns a code of the TV API's
// result table. Names are compared without ASCII case over the first `length` bytes.

#include <cstdint>

#include "AudioDevParam.h"
#include "MixerParam.h"
#include "WindowsTypes.h"

namespace tvapi {

extern "C" {
// Opens the first mixer whose product name begins with `mixer` (else the last one that opened) and
// finds the speaker-side source that begins with `line` (the last such source wins).
uint32_t InitAudioControl(tag_MixerPARAM* param, const char* line, uint32_t lineLength, const char* mixer,
                          uint32_t mixerLength) noexcept;
// On the record's open mixer, the recording-side input that begins with `line`; a failure closes it.
uint32_t InitRecordControl(tag_MixerPARAM* param, const char* line, uint32_t lineLength) noexcept;
uint32_t CloseAudioControl(tag_MixerPARAM* param) noexcept;

uint32_t MixerSetMute(tag_MixerPARAM* param, BOOL mute) noexcept;
uint32_t MixerGetMute(tag_MixerPARAM* param, BOOL* mute) noexcept;
// 0..0x10000.
uint32_t MixerSetVolume(tag_MixerPARAM* param, uint32_t volume) noexcept;
uint32_t MixerGetVolume(tag_MixerPARAM* param, uint32_t* volume) noexcept;
uint32_t MixerSetRecordLevel(tag_MixerPARAM* param, uint32_t level) noexcept;
uint32_t MixerGetRecordLevel(tag_MixerPARAM* param, uint32_t* level) noexcept;

// Fills at most `max` entries; 1 when more mixers exist than the devices 0..max examined.
uint32_t EnumerateAudioDevice(tag_AUDIODEV_PARAM* list, uint32_t max, uint32_t* found) noexcept;
}

}  // namespace tvapi
