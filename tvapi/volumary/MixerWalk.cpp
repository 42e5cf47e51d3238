/*
 * Wraps the Windows mixer queries that lead from an open mixer to its destinations, their sources
 * and a line's controls. Each query clears the caller's record and fills in the size and index
 * fields the call reads, so no stale data survives; after a false return the contents are not to
 * be used.
 */
#include "MixerWalk.h"

#include <cstring>

#include "Mixer.h"

namespace volumary {

using namespace devices;

bool Capabilities(HMIXER mixer, MIXERCAPS* caps) {
    std::memset(caps, 0, sizeof *caps);
    return mixerGetDevCaps(reinterpret_cast<uintptr_t>(mixer), caps, sizeof *caps) == MMSYSERR_NOERROR;
}

bool DestinationLine(HMIXER mixer, uint32_t destination, MIXERLINE* line) {
    std::memset(line, 0, sizeof *line);
    line->cbStruct = sizeof *line;
    line->dwDestination = destination;
    return mixerGetLineInfo(mixer, line, MIXER_GETLINEINFOF_DESTINATION) == MMSYSERR_NOERROR;
}

bool SourceLine(HMIXER mixer, uint32_t destination, uint32_t source, MIXERLINE* line) {
    std::memset(line, 0, sizeof *line);
    line->cbStruct = sizeof *line;
    line->dwDestination = destination;
    line->dwSource = source;
    return mixerGetLineInfo(mixer, line, MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR;
}

bool LineControls(HMIXER mixer, const MIXERLINE& line, std::vector<MIXERCONTROL>* controls) {
    // The ALL query fills the caller's array, so it must already hold cControls entries: a line
    // counting 3 controls gets 3 zeroed ones.
    controls->assign(line.cControls, MIXERCONTROL{});
    MIXERLINECONTROLS request{};
    request.cbStruct = sizeof request;
    request.dwLineID = line.dwLineID;
    request.cControls = line.cControls;
    request.cbmxctrl = sizeof(MIXERCONTROL);
    request.pamxctrl = controls->data();
    return mixerGetLineControls(mixer, &request, MIXER_GETLINECONTROLSF_ALL) == MMSYSERR_NOERROR;
}

// Clearing the handle makes a second close do nothing.
void CloseMixer(HMIXER* mixer) {
    if (*mixer) mixerClose(*mixer);
    *mixer = nullptr;
}

}  // namespace volumary
