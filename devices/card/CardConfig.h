#pragma once
// What the simulated card receives: its stations (carrier, sound kind, tones), the tuner's lock
// delay and the crossbar's refusal switch, read from a configuration file, or the built-in set.
//
// The file (named by TVS_SIMCARD_CONFIG) holds one statement a line; '#' starts a comment:
//   station antenna|cable CHANNEL CARRIER-kHz mono|stereo|bilingual TONE-Hz [SECOND-TONE-Hz]
//   lock-delay-ms N          the tuner reports a signal N ms after a tune (default 0)
//   refuse-connections N     the crossbar's video output refuses its first N connections
// A mono station has one tone; a stereo one a left and a right tone; a bilingual one its main
// and its sub sound.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceTypes.h"

namespace devices {

enum class SoundKind { Mono, Stereo, Bilingual };

struct Station {
    TunerInputType band = TunerInputAntenna;
    int32_t channel = 0;  // the channel number the picture shows
    uint32_t carrierKHz = 0;
    SoundKind kind = SoundKind::Mono;
    uint32_t toneHz = 0;     // mono, left or main
    uint32_t subToneHz = 0;  // right or sub (stereo and bilingual)
};

struct CardConfig {
    std::vector<Station> stations;
    uint32_t lockDelayMs = 0;
    uint32_t refusedConnections = 0;

    // The station a tuner on `band` receives at `carrierKHz` (within the tuner's pull-in range).
    const Station* Find(TunerInputType band, uint32_t carrierKHz) const;
};

// How far from a station's carrier the tuner still locks onto it.
inline constexpr uint32_t kPullInKHz = 250;

// Nullopt with `error` ("line N: ...") for a statement that is not understood.
std::optional<CardConfig> ParseCardConfig(std::string_view text, std::string* error);

// The built-in stations (devices/README.md lists them).
CardConfig DefaultCardConfig();

// The file named by TVS_SIMCARD_CONFIG, else the built-in set. A file that cannot be read or
// parsed is reported on standard error and the built-in set is used.
CardConfig LoadCardConfig();

}  // namespace devices
