// Opening and closing a line: InitAudioControl, InitRecordControl, CloseAudioControl.
#include <optional>

#include "Mixer.h"
#include "MixerWalk.h"
#include "NameMatch.h"
#include "NoThrow.h"
#include "TvapiResults.h"
#include "Volumary.h"

namespace volumary {
namespace {

using namespace devices;
using namespace tvapi;

// The first mixer whose product name begins with `name`, else the last one that opened; every
// other mixer opened on the way is closed again. Null when none opened.
HMIXER openMixer(const char* name, uint32_t length) {
    const uint32_t count = mixerGetNumDevs();
    HMIXER last = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        HMIXER mixer = nullptr;
        if (mixerOpen(&mixer, i, 0, 0, 0) != MMSYSERR_NOERROR) continue;
        MIXERCAPS caps;
        if (!Capabilities(mixer, &caps)) {
            CloseMixer(&mixer);
            continue;
        }
        if (NameBeginsWith(caps.szPname, sizeof caps.szPname, name, length)) {
            CloseMixer(&last);
            return mixer;
        }
        CloseMixer(&last);
        last = mixer;
    }
    return last;
}

// The source line of a destination of `componentType` whose name begins with `name`: the last
// match of all, or the first of each destination (a later destination's replacing an earlier one).
std::optional<MIXERLINE> findSource(HMIXER mixer, uint32_t componentType, const char* name, uint32_t length,
                                    bool firstInDestination) {
    MIXERCAPS caps;
    if (!Capabilities(mixer, &caps)) return std::nullopt;
    std::optional<MIXERLINE> match;
    for (uint32_t d = 0; d < caps.cDestinations; ++d) {
        MIXERLINE destination;
        if (!DestinationLine(mixer, d, &destination) || destination.dwComponentType != componentType)
            continue;
        for (uint32_t s = 0; s < destination.cConnections; ++s) {
            MIXERLINE source;
            if (!SourceLine(mixer, d, s, &source)) continue;
            if (!NameBeginsWith(source.szName, sizeof source.szName, name, length)) continue;
            match = source;
            if (firstInDestination) break;
        }
    }
    return match;
}

// The line's controls of `type` (the later of two wins) into `out`, cleared first.
bool copyControl(HMIXER mixer, const MIXERLINE& line, uint32_t type, MIXERCONTROL* out,
                 uint32_t otherType = 0, MIXERCONTROL* other = nullptr) {
    std::vector<MIXERCONTROL> controls;
    if (!LineControls(mixer, line, &controls)) return false;
    *out = MIXERCONTROL{};
    if (other) *other = MIXERCONTROL{};
    for (const auto& c : controls) {
        if (c.dwControlType == type) *out = c;
        if (other && c.dwControlType == otherType) *other = c;
    }
    return true;
}

}  // namespace
}  // namespace volumary

namespace tvapi {

using namespace volumary;

extern "C" uint32_t InitAudioControl(tag_MixerPARAM* param, const char* line, uint32_t lineLength,
                                     const char* mixer, uint32_t mixerLength) noexcept {
    return NoThrow(TVAPI_ERR_INIT_FAILED, [&]() -> uint32_t {
        if (!param || !line || !mixer) return TVAPI_ERR_NULL_POINTER;
        if (devices::mixerGetNumDevs() == 0) return TVAPI_ERR_NO_MIXER;
        HMIXER opened = openMixer(mixer, mixerLength);
        if (!opened) return TVAPI_ERR_INIT_FAILED;
        const auto source =
            findSource(opened, devices::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, line, lineLength, false);
        if (!source || !copyControl(opened, *source, devices::MIXERCONTROL_CONTROLTYPE_MUTE, &param->mxcMute,
                                    devices::MIXERCONTROL_CONTROLTYPE_VOLUME, &param->mxcVolume)) {
            CloseMixer(&opened);
            return TVAPI_ERR_INIT_FAILED;
        }
        param->hMixer = opened;
        param->cPlaybackChannels = source->cChannels;
        return TVAPI_OK;
    });
}

extern "C" uint32_t InitRecordControl(tag_MixerPARAM* param, const char* line, uint32_t lineLength) noexcept {
    return NoThrow(TVAPI_ERR_INIT_FAILED, [&]() -> uint32_t {
        if (!param || !line) return TVAPI_ERR_NULL_POINTER;
        const auto source =
            findSource(param->hMixer, devices::MIXERLINE_COMPONENTTYPE_DST_WAVEIN, line, lineLength, true);
        if (!source || !copyControl(param->hMixer, *source, devices::MIXERCONTROL_CONTROLTYPE_VOLUME,
                                    &param->mxcRecordLevel)) {
            CloseMixer(&param->hMixer);
            return TVAPI_ERR_INIT_FAILED;
        }
        param->cRecordChannels = source->cChannels;
        return TVAPI_OK;
    });
}

extern "C" uint32_t CloseAudioControl(tag_MixerPARAM* param) noexcept {
    return NoThrow(TVAPI_ERR_SET, [&]() -> uint32_t {
        if (!param) return TVAPI_ERR_NULL_POINTER;
        CloseMixer(&param->hMixer);
        return TVAPI_OK;
    });
}

}  // namespace tvapi
