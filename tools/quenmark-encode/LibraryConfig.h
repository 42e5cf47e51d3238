#pragma once
// The fifteen values of the library's configuration call, by name, and why the library refused
// a set of them.

#include <cstdint>
#include <string>

namespace encodeDriver {

struct LibraryConfig {
    unsigned mpegStandard = 2, streamType = 1, videoLines = 525;
    unsigned pictureWidth = 720, pictureHeight = 480;
    uint32_t inputFourcc = 0x30323449;  // I420
    unsigned videoBitRate = 4000000, audioBitRate = 224000, audioSamplingRate = 48000;
    unsigned dctMode = 0, fixedQuantiser = 0, searchMethod = 2, searchParameter = 4;
    unsigned doubleLine = 0, fdctMode = 0;
};

// QuenmarkSetConfig with these values.
bool configureLibrary(const LibraryConfig& c);

// For a configuration the library refused: the option it refuses and what it takes, found by
// asking the library about each value apart. Leaves the library configured with defaults.
std::string explainRefusal(const LibraryConfig& c);

}  // namespace encodeDriver
