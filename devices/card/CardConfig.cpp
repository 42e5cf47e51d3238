/*
 * Turns station statements into a list that a tuner can be matched against by band and carrier.
 * The loader takes its text from a file or from the built-in string, and both go through the same
 * parser, so the built-in stations obey the same rules as a user's. Parsing is all or nothing: the
 * first bad statement discards everything read before it.
 */
#include "CardConfig.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace devices {
namespace {

// Accepts plain decimal digits only, so signs, spaces and decimal points fail. The limit of nine
// digits keeps v at 999999999 or less, which fits in 32 bits, so the loop cannot overflow. On
// failure *out is left untouched.
bool parseNumber(const std::string& word, uint32_t min, uint32_t max, uint32_t* out) {
    if (word.empty() || word.size() > 9) return false;
    uint32_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    if (v < min || v > max) return false;
    *out = v;
    return true;
}

constexpr const char* kDefault =
    "station antenna 1 91250 mono 400\n"
    "station antenna 3 103250 stereo 500 750\n"
    "station antenna 4 171250 bilingual 600 900\n"
    "station antenna 6 183250 mono 700\n"
    "station antenna 8 193250 stereo 800 1200\n"
    "station antenna 10 205250 bilingual 1000 1500\n"
    "station antenna 12 217250 stereo 1100 1650\n"
    "station antenna 16 489250 mono 1300\n"
    "station antenna 62 765250 bilingual 1400 2100\n"
    "station cable 13 109250 mono 450\n"
    "station cable 25 237250 stereo 550 825\n"
    "station cable 63 463250 bilingual 650 975\n";

}  // namespace

// The result points into stations, so it is good only while this config lives and the vector is
// not changed.
const Station* CardConfig::Find(TunerInputType band, uint32_t carrierKHz) const {
    for (const Station& s : stations) {
        // Subtracts the smaller from the larger, as an unsigned difference would otherwise wrap
        // around. With a station at 91250, a tuner at 91000 is 250 away and still matches, while
        // 90999 does not. The first match in file order wins.
        const uint32_t distance =
            s.carrierKHz > carrierKHz ? s.carrierKHz - carrierKHz : carrierKHz - s.carrierKHz;
        if (s.band == band && distance <= kPullInKHz) return &s;
    }
    return nullptr;
}

std::optional<CardConfig> ParseCardConfig(std::string_view text, std::string* error) {
    CardConfig config;
    std::istringstream in{std::string(text)};
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) -> std::optional<CardConfig> {
        if (error) *error = "line " + std::to_string(number) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty()) continue;
        // A repeated setting overwrites the earlier one, whereas a repeated station is added again
        // and Find keeps returning the first.
        if (w[0] == "lock-delay-ms" || w[0] == "refuse-connections") {
            uint32_t v;
            if (w.size() != 2 || !parseNumber(w[1], 0, 10000, &v))
                return fail(w[0] + " takes one number from 0 to 10000");
            (w[0] == "lock-delay-ms" ? config.lockDelayMs : config.refusedConnections) = v;
            continue;
        }
        if (w[0] != "station") return fail("unknown statement \"" + w[0] + "\"");
        if (w.size() < 6) return fail("station needs band, channel, carrier, kind and tones");
        Station s;
        if (w[1] == "antenna")
            s.band = TunerInputAntenna;
        else if (w[1] == "cable")
            s.band = TunerInputCable;
        else
            return fail("band must be antenna or cable, not \"" + w[1] + "\"");
        uint32_t channel;
        if (!parseNumber(w[2], 1, s.band == TunerInputAntenna ? 62 : 63, &channel))
            return fail("channel must be 1 to " + std::string(s.band == TunerInputAntenna ? "62" : "63"));
        s.channel = static_cast<int32_t>(channel);
        if (!parseNumber(w[3], 40000, 900000, &s.carrierKHz))
            return fail("carrier must be 40000 to 900000 kHz");
        size_t tones;
        if (w[4] == "mono") {
            s.kind = SoundKind::Mono;
            tones = 1;
        } else if (w[4] == "stereo" || w[4] == "bilingual") {
            s.kind = w[4] == "stereo" ? SoundKind::Stereo : SoundKind::Bilingual;
            tones = 2;
        } else {
            return fail("kind must be mono, stereo or bilingual, not \"" + w[4] + "\"");
        }
        // Six words for mono, seven for the two-tone kinds; this check is what guarantees that
        // w[6] exists below.
        if (w.size() != 5 + tones)
            return fail("a " + w[4] + " station has " + std::to_string(tones) + " tone(s)");
        if (!parseNumber(w[5], 20, 20000, &s.toneHz)) return fail("tones must be 20 to 20000 Hz");
        if (tones == 2 && !parseNumber(w[6], 20, 20000, &s.subToneHz))
            return fail("tones must be 20 to 20000 Hz");
        if (tones == 1) s.subToneHz = s.toneHz;
        config.stations.push_back(s);
    }
    return config;
}

CardConfig DefaultCardConfig() {
    // Dereferenced without a check, so kDefault must keep to the parser's rules whenever it is
    // edited.
    return *ParseCardConfig(kDefault, nullptr);
}

CardConfig LoadCardConfig() {
    const char* path = std::getenv("TVS_SIMCARD_CONFIG");
    if (!path || !*path) return DefaultCardConfig();
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "simulated card: %s cannot be read; using the built-in stations\n", path);
        return DefaultCardConfig();
    }
    std::ostringstream text;
    // An empty file is not an error: it parses to a config without stations, and the built-in set
    // is not used.
    text << file.rdbuf();
    std::string error;
    auto config = ParseCardConfig(text.str(), &error);
    if (!config) {
        std::fprintf(stderr, "simulated card: %s: %s; using the built-in stations\n", path, error.c_str());
        return DefaultCardConfig();
    }
    return *config;
}

}  // namespace devices
