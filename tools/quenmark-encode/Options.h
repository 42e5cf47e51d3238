#pragma once
// The driver's command line.

#include <string>

namespace encodeDriver {

struct Options {
    std::string output, log;
    unsigned mpeg = 2, type = 1, lines = 525;
    bool linesGiven = false;
    unsigned width = 720, height = 480;
    bool sizeGiven = false;
    std::string fourcc;
    unsigned vbitrate = 4000000, abitrate = 224000, arate = 48000;
    bool arateGiven = false;
    bool dct4x4 = false, doubleLine = false;
    unsigned quant = 0, search = 2, searchParam = 4, fdct = 0;
    std::string video, audio;
    double seconds = 10;
    std::string frames;
};

// Reads the options; --help and --self-check answer and exit, a bad option fails.
Options parseOptions(int argc, char** argv);

}  // namespace encodeDriver
