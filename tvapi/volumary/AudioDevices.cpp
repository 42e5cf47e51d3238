// Listing the sound devices that can record: EnumerateAudioDevice.
#include <algorithm>
#include <cstring>
#include <string>

#include "Mixer.h"
#include "MixerWalk.h"
#include "NameMatch.h"
#include "NoThrow.h"
#include "TvapiResults.h"
#include "Volumary.h"
#include "text/Cp932.h"

namespace volumary {
namespace {

using namespace devices;

// The names that mark a video source's input, the line input and an auxiliary input, in English
// and as the Japanese drivers name them (Shift-JIS: ビデオ, ライン, 補助入力).
const char* const kVideoNames[] = {"Video", "\x83\x72\x83\x66\x83\x49"};
const char* const kLineNames[] = {"Line", "\x83\x89\x83\x43\x83\x93"};
const char* const kAuxNames[] = {"Aux", "\x95\xe2\x8f\x95\x93\xfc\x97\xcd"};

// The field's size goes along with each prefix, so that the comparison has a bound even for a name
// that fills szName without a NUL.
template <size_t N>
bool beginsWithAny(const MIXERLINE& line, const char* const (&names)[N]) {
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) {
        return NameBeginsWith(line.szName, sizeof line.szName, n, static_cast<uint32_t>(std::strlen(n)));
    });
}

std::string name(const MIXERLINE& line) {
    return std::string(line.szName, strnlen(line.szName, sizeof line.szName));
}

// What examine learns about one mixer. A name stays empty when no input matched it, and recording
// stays false when the mixer has no wave-in destination.
struct Recorder {
    bool recording = false;
    std::string product, video, line;
};

// What one mixer's wave-in destinations offer; false when the mixer is to be skipped.
bool examine(uint32_t device, Recorder* out) {
    HMIXER mixer = nullptr;
    if (mixerOpen(&mixer, device, 0, 0, 0) != MMSYSERR_NOERROR) return false;
    MIXERCAPS caps;
    // From here on the mixer is open, so this early return has to close it as well.
    if (!Capabilities(mixer, &caps)) {
        CloseMixer(&mixer);
        return false;
    }
    for (uint32_t d = 0; d < caps.cDestinations; ++d) {
        MIXERLINE destination;
        // Only wave-in destinations matter. Playback destinations, and ones whose line can't be
        // read, are passed over without failing the mixer.
        if (!DestinationLine(mixer, d, &destination) ||
            destination.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN)
            continue;
        // Set before the sources are read, so a recording device with no recognisable input is
        // still listed, with empty line names.
        out->recording = true;
        std::vector<MIXERLINE> sources;
        for (uint32_t s = 0; s < destination.cConnections; ++s) {
            MIXERLINE source;
            if (SourceLine(mixer, d, s, &source)) sources.push_back(source);
        }
        // Judged afresh for each wave-in destination. Within one destination the last matching
        // source wins, because each match overwrites the name before it.
        bool videoFound = false;
        for (const auto& s : sources) {
            if (beginsWithAny(s, kVideoNames)) {
                out->video = name(s);
                videoFound = true;
            } else if (beginsWithAny(s, kLineNames)) {
                out->line = name(s);
            }
        }
        // An auxiliary input stands in for the video input only when this destination has no
        // source with a video name. It needs a second pass because a video name may come after the
        // auxiliary one.
        if (!videoFound)
            for (const auto& s : sources)
                if (beginsWithAny(s, kAuxNames)) out->video = name(s);
    }
    // caps is a local copy, so the product name can still be read once the handle is closed.
    CloseMixer(&mixer);
    out->product.assign(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
    return true;
}

void clear(tvapi::tag_AUDIODEV_PARAM* entry) {
    std::memset(entry, 0, sizeof *entry);
}

}  // namespace
}  // namespace volumary

namespace tvapi {

using namespace volumary;

// Fills list with the recording devices, packed from index 0 in device order; skipped mixers leave
// no gaps. With mixers 0 to 2 of which only 1 can't record, entries 0 and 1 hold devices 0 and 2
// and *found is 2.
extern "C" uint32_t EnumerateAudioDevice(tag_AUDIODEV_PARAM* list, uint32_t max, uint32_t* found) noexcept {
    return NoThrow(TVAPI_ERR_GET, [&]() -> uint32_t {
        if (!list || !found) return TVAPI_ERR_NULL_POINTER;
        if (max == 0) return TVAPI_ERR_INVALID_PARAM;
        *found = 0;
        const uint32_t count = devices::mixerGetNumDevs();
        if (count == 0) return TVAPI_ERR_NO_MIXER;
        // Devices 0..max are examined; an entry at or past max is never touched.
        const uint64_t examined = std::min<uint64_t>(count, uint64_t{max} + 1);
        for (uint32_t device = 0; device < examined; ++device) {
            // Clears the next free entry before the device is known to qualify, so a skipped
            // device can leave an empty entry behind the last counted one.
            if (*found < max) clear(&list[*found]);
            Recorder recorder;
            if (!examine(device, &recorder) || !recorder.recording || *found >= max) continue;
            tag_AUDIODEV_PARAM& entry = list[*found];
            // The target size is passed each time because a mixer line's name field is longer than
            // the entry's 50 bytes.
            platform::cp932CopyCut(entry.szMixerName, sizeof entry.szMixerName, recorder.product);
            platform::cp932CopyCut(entry.szVideoLine, sizeof entry.szVideoLine, recorder.video);
            platform::cp932CopyCut(entry.szLineLine, sizeof entry.szLineLine, recorder.line);
            ++*found;
        }
        // The result tells of mixers left unexamined, not of entries used. With max 2 and 5
        // mixers, devices 0 to 2 are examined and the answer is TVAPI_LIST_FULL, even if just one
        // of them records.
        return count > examined ? TVAPI_LIST_FULL : TVAPI_OK;
    });
}

}  // namespace tvapi
