#pragma once
// The mixer interface that the mixer control library walks: devices by number, open and close,
// capabilities, lines by destination and source (or by id), a line's controls, and the details of
// a control. Results are MMRESULT codes; every call is thread-safe and bounded. A value outside a
// control's bounds is refused (MIXERR_INVALVALUE): ALSA would clamp it silently.

#include <cstdint>

#include "MixerTypes.h"

namespace devices {

uint32_t mixerGetNumDevs();
MMRESULT mixerOpen(HMIXER* mixer, uint32_t deviceId, uintptr_t callback, uintptr_t instance, uint32_t flags);
MMRESULT mixerClose(HMIXER mixer);
// A device number, or an open mixer's handle.
MMRESULT mixerGetDevCaps(uintptr_t deviceIdOrMixer, MIXERCAPS* caps, uint32_t capsSize);
MMRESULT mixerGetLineInfo(HMIXER mixer, MIXERLINE* line, uint32_t flags);
MMRESULT mixerGetLineControls(HMIXER mixer, MIXERLINECONTROLS* controls, uint32_t flags);
MMRESULT mixerGetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, uint32_t flags);
MMRESULT mixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, uint32_t flags);

}  // namespace devices
