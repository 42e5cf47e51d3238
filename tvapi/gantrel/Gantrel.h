#pragma once
// The TV API facade: creates and frees the TV API handle, keeps the channel frequency tables in
// their file, lists and registers the sound device, and routes the accessors of every mode
// (RoutedAccessors.h). Every export but InitializeTVAPI returns a code of the layer's result table.

#include <cstdint>

#include "AudioDevParam.h"
#include "RoutedAccessors.h"
#include "TvapiHandle.h"

namespace tvapi {

extern "C" {
// The handle, or null when a sound-card mixer line cannot be opened.
tag_TVAPI_HANDLE* InitializeTVAPI() noexcept;
// Frees the handle; refused while a mode library still has its object on it.
uint32_t UnintializeTVAPI(tag_TVAPI_HANDLE* handle) noexcept;

uint32_t LoadFrequencyTable(tag_TVAPI_HANDLE* handle) noexcept;
uint32_t SaveFrequencyTable(tag_TVAPI_HANDLE* handle) noexcept;
// Band 0 antenna (index 1..62), 3 cable (1..63); kHz, 0 = tune by channel number.
uint32_t SetChannelFrequecy(tag_TVAPI_HANDLE* handle, int32_t band, int32_t index, int32_t kHz) noexcept;
uint32_t GetChannelFrequecy(tag_TVAPI_HANDLE* handle, int32_t band, int32_t index, int32_t* kHz) noexcept;
uint32_t GetDefaultChannelFrequecy(tag_TVAPI_HANDLE* handle, int32_t band, int32_t index,
                                   int32_t* kHz) noexcept;

uint32_t EnumerateAudioDevices(tag_AUDIODEV_PARAM* list, uint32_t max, uint32_t* found) noexcept;
// The device's three names for the next InitializeTVAPI.
uint32_t RegisterAudioDevice(tag_AUDIODEV_PARAM* device) noexcept;
}

}  // namespace tvapi
