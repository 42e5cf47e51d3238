// The routes to the sound card's mixer lines: line 1 carries the tuner's sound, line 2 that of the
// composite and S-video inputs. Both may name the same mixer line (the default names do).
#include <cstring>

#include "Brisklet.h"
#include "Glancer.h"
#include "Mixer.h"
#include "RouteTargets.h"
#include "Volumary.h"

namespace gantrel {
namespace {

using namespace tvapi;

constexpr int32_t kMinVolume = -10000, kMaxVolume = 0;
constexpr int32_t kMinBalance = -10000, kMaxBalance = 10000;
constexpr uint32_t kMaxRecordLevel = 0xFFFF;

// Mixer value 0..0xFFFF to -10000..0. Unsigned division first, so 0x8000 is -5000 and 32767 -5001.
int32_t volumeOf(uint32_t value) {
    return static_cast<int32_t>(uint64_t{value} * 10000 / 0xFFFF) - 10000;
}
// -10000..0 to 0..0xFFFF; in 64 bits, (volume + 10000) x 0xFFFF does not fit 32.
uint32_t mixerValueOf(int32_t volume) {
    return static_cast<uint32_t>((int64_t{volume} + 10000) * 0xFFFF / 10000);
}

bool usesLine2(_INPUT_SOURCE input) {
    return input == INPUT_SOURCE_COMPOSITE || input == INPUT_SOURCE_SVIDEO;
}
bool tunerInput(_INPUT_SOURCE input) {
    return input == INPUT_SOURCE_ANTENNA || input == INPUT_SOURCE_CABLE;
}

tag_MixerPARAM* lineOf(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) {
    return usesLine2(input) ? &handle->mixerLine2 : &handle->mixerLine1;
}

// The two records open the same control of the same mixer.
bool sameLine(const tag_MixerPARAM& a, const tag_MixerPARAM& b) {
    if (a.mxcMute.dwControlID != b.mxcMute.dwControlID) return false;
    if (a.hMixer == b.hMixer) return true;
    devices::MIXERCAPS capsA{}, capsB{};
    if (devices::mixerGetDevCaps(reinterpret_cast<uintptr_t>(a.hMixer), &capsA, sizeof capsA) != 0 ||
        devices::mixerGetDevCaps(reinterpret_cast<uintptr_t>(b.hMixer), &capsB, sizeof capsB) != 0)
        return false;
    return capsA.wMid == capsB.wMid && capsA.wPid == capsB.wPid &&
           std::strncmp(capsA.szPname, capsB.szPname, sizeof capsA.szPname) == 0;
}

using InputReader = uint32_t (*)(tag_TVAPI_HANDLE*, _INPUT_SOURCE*) noexcept;

uint32_t readVolume(tag_TVAPI_HANDLE* handle, InputReader readInput, int32_t* volume) {
    if (volume == nullptr) return TVAPI_ERR_NULL_POINTER;
    _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
    if (uint32_t rc = readInput(handle, &input); rc != TVAPI_OK) return rc;
    uint32_t value = 0;
    if (uint32_t rc = MixerGetVolume(lineOf(handle, input), &value); rc != TVAPI_OK) return rc;
    *volume = volumeOf(value);
    return TVAPI_OK;
}

uint32_t writeVolume(tag_TVAPI_HANDLE* handle, InputReader readInput, int32_t volume) {
    _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
    if (uint32_t rc = readInput(handle, &input); rc != TVAPI_OK) return rc;
    return MixerSetVolume(lineOf(handle, input), mixerValueOf(volume));
}

}  // namespace

uint32_t VolumeInRange(int32_t volume) {
    return volume >= kMinVolume && volume <= kMaxVolume ? TVAPI_OK : TVAPI_ERR_INVALID_PARAM;
}
uint32_t BalanceInRange(int32_t balance) {
    return balance >= kMinBalance && balance <= kMaxBalance ? TVAPI_OK : TVAPI_ERR_INVALID_PARAM;
}
uint32_t RecordLevelInRange(uint32_t level) {
    return level <= kMaxRecordLevel ? TVAPI_OK : TVAPI_ERR_INVALID_PARAM;
}
uint32_t RecordLevelOut(uint32_t* level) {
    return level != nullptr ? TVAPI_OK : TVAPI_ERR_NULL_POINTER;
}

uint32_t MixerVolume_C(tag_TVAPI_HANDLE* handle, int32_t* volume) {
    return readVolume(handle, GetInputMode_C, volume);
}
uint32_t MixerVolume_S(tag_TVAPI_HANDLE* handle, int32_t* volume) {
    return readVolume(handle, GetInputMode_S, volume);
}
uint32_t SetMixerVolume_C(tag_TVAPI_HANDLE* handle, int32_t volume) {
    return writeVolume(handle, GetInputMode_C, volume);
}
uint32_t SetMixerVolume_S(tag_TVAPI_HANDLE* handle, int32_t volume) {
    return writeVolume(handle, GetInputMode_S, volume);
}

uint32_t MuteBothLines(tag_TVAPI_HANDLE* handle, BOOL mute) {
    MixerSetMute(&handle->mixerLine1, mute);
    return MixerSetMute(&handle->mixerLine2, mute);
}

uint32_t MuteLineOfInput_C(tag_TVAPI_HANDLE* handle, BOOL mute) {
    _INPUT_SOURCE input = INPUT_SOURCE_ANTENNA;
    if (uint32_t rc = GetInputMode_C(handle, &input); rc != TVAPI_OK) return rc;
    if (!usesLine2(input) && !tunerInput(input)) return TVAPI_OK;
    return MixerSetMute(lineOf(handle, input), mute);
}

uint32_t RecordLevelToBothLines(tag_TVAPI_HANDLE* handle, uint32_t level) {
    MixerSetRecordLevel(&handle->mixerLine1, level);
    return MixerSetRecordLevel(&handle->mixerLine2, level);
}
uint32_t RecordLevelOfLine1(tag_TVAPI_HANDLE* handle, uint32_t* level) {
    return MixerGetRecordLevel(&handle->mixerLine1, level);
}

// The other line is muted only when it is another mixer line: with both on one line, muting it
// would silence the input just unmuted.
uint32_t SwitchInputAndLines_C(tag_TVAPI_HANDLE* handle, _INPUT_SOURCE input) {
    if (uint32_t rc = SetInputMode_C(handle, input); rc != TVAPI_OK) return rc;
    if (!usesLine2(input) && !tunerInput(input)) {  // the tuner ignores it: nothing to switch
        handle->nInputMode = input;
        return TVAPI_OK;
    }
    tag_MixerPARAM* on = lineOf(handle, input);
    tag_MixerPARAM* off = on == &handle->mixerLine1 ? &handle->mixerLine2 : &handle->mixerLine1;
    const bool shared = sameLine(*on, *off);
    uint32_t rc = TVAPI_OK;
    if (on == &handle->mixerLine1) {
        rc = MixerSetMute(on, 0);
        if (!shared) rc = MixerSetMute(off, 1);
    } else {
        if (!shared) MixerSetMute(off, 1);
        rc = MixerSetMute(on, 0);
    }
    if (rc == TVAPI_OK) handle->nInputMode = input;
    return rc;
}

}  // namespace gantrel
