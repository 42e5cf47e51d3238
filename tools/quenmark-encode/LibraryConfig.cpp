/*
 * Passes a configuration to the encoder library and, after a refusal, works out which option
 * caused it by trial. explainRefusal starts from defaults, puts in one refused value at a time and
 * searches for the values the library would take instead. Each trial is a real configuration call
 * that changes the library's state, so the defaults are set again before it returns.
 */
#include "LibraryConfig.h"

#include <utility>
#include <vector>

#include "quenmark.h"

namespace encodeDriver {

bool configureLibrary(const LibraryConfig& c) {
    return QuenmarkSetConfig(c.mpegStandard, c.streamType, c.videoLines, c.pictureWidth, c.pictureHeight,
                             c.inputFourcc, c.videoBitRate, c.audioBitRate, c.audioSamplingRate, c.dctMode,
                             c.fixedQuantiser, c.searchMethod, c.searchParameter, c.doubleLine,
                             c.fdctMode) == 1;
}

namespace {

// The defaults of the driver with the standard and type of the refused configuration.
LibraryConfig base(const LibraryConfig& c) {
    // Standard and type are kept because the limits being looked up may depend on them; all else
    // is the driver's default.
    LibraryConfig b;
    b.mpegStandard = c.mpegStandard;
    b.streamType = c.streamType;
    return b;
}

// The lowest and highest value of one field the library takes, around one it takes; the values
// it takes form one range.
template <typename Set>
std::pair<unsigned, unsigned> range(const LibraryConfig& b, unsigned known, Set set) {
    // Tries v in a fresh copy of b, so earlier trials leave no trace in the values.
    auto takes = [&](unsigned v) {
        LibraryConfig t = b;
        set(t, v);
        return configureLibrary(t);
    };
    // Halves the gap between a refused and a taken value, so known must itself be taken. If 3 is
    // the lowest taken and known is 8, the trials 4 (taken), 2 (refused) and 3 (taken) end with hi
    // = 3. Zero is tried apart, as the loop never tests lo.
    unsigned lo = 0, hi = known;  // lowest taken in (lo, hi]
    if (takes(0)) hi = 0;
    while (hi - lo > 1) {
        const unsigned mid = lo + (hi - lo) / 2;
        (takes(mid) ? hi : lo) = mid;
    }
    const unsigned lowest = hi;
    lo = known;
    // The mirror search upwards; UINT32_MAX is tried apart because the loop never tests hi.
    hi = UINT32_MAX;  // highest taken in [lo, hi)
    if (takes(UINT32_MAX)) lo = UINT32_MAX;
    while (hi - lo > 1) {
        const unsigned mid = lo + (hi - lo) / 2;
        (takes(mid) ? lo : hi) = mid;
    }
    return {lowest, lo};
}

// For fields whose accepted values are scattered, where the halving in range would mislead. Values
// outside candidates are not reported even if the library takes them.
template <typename Set>
std::string valuesTaken(const LibraryConfig& b, const std::vector<unsigned>& candidates, Set set) {
    std::string list;
    for (unsigned v : candidates) {
        LibraryConfig t = b;
        set(t, v);
        if (configureLibrary(t)) list += (list.empty() ? "" : " ") + std::to_string(v);
    }
    return list;
}

}  // namespace

std::string explainRefusal(const LibraryConfig& c) {
    const LibraryConfig b = base(c);
    std::string why;
    // Tells whether the library refuses the defaults with just this change. A value refused only
    // in combination with others is not found this way and ends in the general message below.
    auto refused = [&](auto set) {
        LibraryConfig t = b;
        set(t);
        return !configureLibrary(t);
    };
    if (refused([&](LibraryConfig& t) { t.videoBitRate = c.videoBitRate; })) {
        const auto [lowest, highest] =
            range(b, b.videoBitRate, [](LibraryConfig& t, unsigned v) { t.videoBitRate = v; });
        why += "--vbitrate " + std::to_string(c.videoBitRate) + ": the encoder takes " +
               std::to_string(lowest) + " to " + std::to_string(highest) + " bit/s\n";
    }
    if (refused([&](LibraryConfig& t) { t.audioBitRate = c.audioBitRate; })) {
        std::vector<unsigned> candidates;
        // Multiples of 8000 from 8000 to 448000 bit/s.
        for (unsigned k = 1; k <= 56; ++k)
            candidates.push_back(k * 8000);
        why += "--abitrate " + std::to_string(c.audioBitRate) + ": the encoder takes " +
               valuesTaken(b, candidates, [](LibraryConfig& t, unsigned v) { t.audioBitRate = v; }) +
               " bit/s\n";
    }
    if (refused([&](LibraryConfig& t) { t.audioSamplingRate = c.audioSamplingRate; })) {
        why += "--arate " + std::to_string(c.audioSamplingRate) + ": the encoder takes " +
               valuesTaken(b, {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000},
                           [](LibraryConfig& t, unsigned v) { t.audioSamplingRate = v; }) +
               " Hz\n";
    }
    // Doubling and height are tried together, since the height limit sought is the one that holds
    // with doubling on.
    if (c.doubleLine && refused([&](LibraryConfig& t) {
            t.doubleLine = 1;
            t.pictureHeight = c.pictureHeight;
        })) {
        LibraryConfig d = b;
        d.doubleLine = 1;
        d.pictureHeight = 240;
        const unsigned most = range(d, 240, [](LibraryConfig& t, unsigned v) { t.pictureHeight = v; }).second;
        why += "--double-line: fields of " + std::to_string(c.pictureHeight) +
               " lines; the encoder takes fields of at most " + std::to_string(most) + " lines\n";
    }
    // The trials above left the library with whatever was tried last.
    configureLibrary(b);
    if (why.empty()) return "the encoder refused this configuration";
    why.pop_back();
    return why;
}

}  // namespace encodeDriver
