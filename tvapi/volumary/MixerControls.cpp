// Reading and writing a line's mute, volume and recording level.
#include <cstddef>
#include <vector>

#include "Mixer.h"
#include "NoThrow.h"
#include "TvapiResults.h"
#include "Volumary.h"

namespace volumary {
namespace {

using namespace devices;

// The control's details: a MULTIPLE control per channel and item, every other one as a single
// uniform value. The flags tested are the control's own.
MMRESULT details(HMIXER mixer, const MIXERCONTROL& control, uint32_t channels, std::vector<uint32_t>* values,
                 bool write) {
    const bool multiple = control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE;
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = control.dwControlID;
    // For a control that isn't MULTIPLE, one channel tells the mixer API to treat all channels
    // alike, and the item count must then be 0.
    d.cChannels = multiple ? channels : 1;
    d.cMultipleItems = multiple ? control.cMultipleItems : 0;
    d.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
    // One 32-bit value per channel and item: a MULTIPLE control with 2 channels and 3 items needs
    // 6, any other control 1.
    const size_t count = size_t{d.cChannels} * (multiple ? control.cMultipleItems : 1);
    // Refusing an empty set also guarantees the callers that values[0] exists after a successful
    // read.
    if (count == 0) return MMSYSERR_INVALPARAM;
    if (!write) values->assign(count, 0);
    // A write must bring exactly as many values as the control takes, since the mixer reads the
    // buffer by the counts in d. Passing back the vector of a preceding read meets this.
    if (values->size() != count) return MMSYSERR_INVALPARAM;
    d.paDetails = values->data();
    return write ? mixerSetControlDetails(mixer, &d, MIXER_SETCONTROLDETAILSF_VALUE)
                 : mixerGetControlDetails(mixer, &d, MIXER_GETCONTROLDETAILSF_VALUE);
}

// A write reads the current details first, so that the other channels and items keep theirs.
uint32_t writeFirst(HMIXER mixer, const MIXERCONTROL& control, uint32_t channels, uint32_t value) {
    std::vector<uint32_t> values;
    if (details(mixer, control, channels, &values, false) != MMSYSERR_NOERROR) return tvapi::TVAPI_ERR_SET;
    // Index 0 is the first item of the first channel, or the whole control when it isn't MULTIPLE.
    // With two channels of one item at 300 and 500, writing 100 sends 100 and 500.
    values[0] = value;
    if (details(mixer, control, channels, &values, true) != MMSYSERR_NOERROR) return tvapi::TVAPI_ERR_SET;
    return tvapi::TVAPI_OK;
}

// Gives the first channel's first value, without averaging over channels. *value is written only
// on success, and the caller picks the code that a failed read returns.
uint32_t readFirst(HMIXER mixer, const MIXERCONTROL& control, uint32_t channels, uint32_t* value,
                   uint32_t failure) {
    std::vector<uint32_t> values;
    if (details(mixer, control, channels, &values, false) != MMSYSERR_NOERROR) return failure;
    *value = values[0];
    return tvapi::TVAPI_OK;
}

// The highest level accepted, inclusive: 65536 passes and 65537 is refused before the device is
// touched.
constexpr uint32_t kMaxLevel = 0x10000;

}  // namespace
}  // namespace volumary

namespace tvapi {

using namespace volumary;

// Nothing here opens the mixer or looks up the control; param must already hold both. Any nonzero
// mute is sent as 1.
extern "C" uint32_t MixerSetMute(tag_MixerPARAM* param, BOOL mute) noexcept {
    return NoThrow(TVAPI_ERR_SET, [&]() -> uint32_t {
        if (!param) return TVAPI_ERR_NULL_POINTER;
        return writeFirst(param->hMixer, param->mxcMute, param->cPlaybackChannels, mute ? 1 : 0);
    });
}

// Reads into a local first, so that *mute becomes exactly 0 or 1 and keeps its old value when the
// read fails.
extern "C" uint32_t MixerGetMute(tag_MixerPARAM* param, BOOL* mute) noexcept {
    return NoThrow(TVAPI_ERR_SET, [&]() -> uint32_t {
        if (!param || !mute) return TVAPI_ERR_NULL_POINTER;
        uint32_t value = 0;
        const uint32_t rc =
            readFirst(param->hMixer, param->mxcMute, param->cPlaybackChannels, &value, TVAPI_ERR_SET);
        if (rc == TVAPI_OK) *mute = value ? 1 : 0;
        return rc;
    });
}

extern "C" uint32_t MixerSetVolume(tag_MixerPARAM* param, uint32_t volume) noexcept {
    return NoThrow(TVAPI_ERR_SET, [&]() -> uint32_t {
        if (!param) return TVAPI_ERR_NULL_POINTER;
        if (volume > kMaxLevel) return TVAPI_ERR_INVALID_PARAM;
        return writeFirst(param->hMixer, param->mxcVolume, param->cPlaybackChannels, volume);
    });
}

// The caller's pointer goes straight to readFirst, which leaves it alone on failure. The level
// comes back as the device reports it, without a check against kMaxLevel.
extern "C" uint32_t MixerGetVolume(tag_MixerPARAM* param, uint32_t* volume) noexcept {
    return NoThrow(TVAPI_ERR_GET, [&]() -> uint32_t {
        if (!param || !volume) return TVAPI_ERR_NULL_POINTER;
        return readFirst(param->hMixer, param->mxcVolume, param->cPlaybackChannels, volume, TVAPI_ERR_GET);
    });
}

// Takes the recording line's own channel count. For a MULTIPLE control that count sets the size of
// the buffer, so the playback count can't stand in for it.
extern "C" uint32_t MixerSetRecordLevel(tag_MixerPARAM* param, uint32_t level) noexcept {
    return NoThrow(TVAPI_ERR_SET, [&]() -> uint32_t {
        if (!param) return TVAPI_ERR_NULL_POINTER;
        if (level > kMaxLevel) return TVAPI_ERR_INVALID_PARAM;
        return writeFirst(param->hMixer, param->mxcRecordLevel, param->cRecordChannels, level);
    });
}

// Must use the same control and channel count as MixerSetRecordLevel, so that both address the
// same first value.
extern "C" uint32_t MixerGetRecordLevel(tag_MixerPARAM* param, uint32_t* level) noexcept {
    return NoThrow(TVAPI_ERR_GET, [&]() -> uint32_t {
        if (!param || !level) return TVAPI_ERR_NULL_POINTER;
        return readFirst(param->hMixer, param->mxcRecordLevel, param->cRecordChannels, level, TVAPI_ERR_GET);
    });
}

}  // namespace tvapi
