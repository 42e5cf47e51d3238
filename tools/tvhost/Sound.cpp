// tvhost sound: the sound devices the TV API finds, and the one registered for the next handle.
#include "Commands.h"
#include "Gantrel.h"

namespace tvhost {

using namespace tvapi;

void RunSound(Session& s) {
    constexpr uint32_t kMax = 16;
    tag_AUDIODEV_PARAM list[kMax] = {};
    uint32_t found = 0;
    // The list has 16 slots, and found is checked against that size as well before a slot is read.
    if (s.Call("EnumerateAudioDevices", Args(kMax), EnumerateAudioDevices(list, kMax, &found)) != 0) return;
    for (uint32_t i = 0; i < found && i < kMax; ++i) {
        std::string line = "entry " + std::to_string(i) + ": mixer ";
        AppendArg(line, list[i].szMixerName);
        line += " video line ";
        AppendArg(line, list[i].szVideoLine);
        line += " line ";
        AppendArg(line, list[i].szLineLine);
        s.Value(line);
    }
    // Without an entry to register, the command ends after the listing.
    const auto entry = s.options().registerEntry;
    if (!entry) return;
    // Entries count from 0: with three devices found, 2 is the last one accepted and 3 is reported
    // as a failure.
    if (*entry >= found || *entry >= kMax) {
        s.Fail("no sound device entry " + std::to_string(*entry));
        return;
    }
    s.Call("RegisterAudioDevice", Args(*entry), RegisterAudioDevice(&list[*entry]));
}

}  // namespace tvhost
