#pragma once
// The steps of walking a mixer's layout that every function of the library takes: its
// capabilities, a destination line, a source line of a destination, and all controls of a line.
// Each is true on success.

#include <cstdint>
#include <vector>

#include "MixerTypes.h"

namespace volumary {

using devices::HMIXER;
using devices::MIXERCAPS;
using devices::MIXERCONTROL;
using devices::MIXERLINE;

bool Capabilities(HMIXER mixer, MIXERCAPS* caps);
bool DestinationLine(HMIXER mixer, uint32_t destination, MIXERLINE* line);
bool SourceLine(HMIXER mixer, uint32_t destination, uint32_t source, MIXERLINE* line);
// Every control of the line, as many as the line itself counts.
bool LineControls(HMIXER mixer, const MIXERLINE& line, std::vector<MIXERCONTROL>* controls);
// Closes `*mixer` when open and clears it.
void CloseMixer(HMIXER* mixer);

}  // namespace volumary
