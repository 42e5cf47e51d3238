#pragma once
// The command line: one subcommand and its options, the options every subcommand shares, and the
// help text that lists them all.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TvapiEnums.h"

namespace tvhost {

enum class Command { Scan, Preview, Record, TimeShift, Play, Surf, Sound };

struct Options {
    Command command = Command::Preview;
    // Shared.
    tvapi::_INPUT_SOURCE input = tvapi::INPUT_SOURCE_ANTENNA;
    bool inputGiven = false;
    int32_t channel = 4;
    std::optional<int32_t> dispChannel;
    tvapi::_CAPTURE_MODE layout = tvapi::CAPTURE_MODE_320X240;
    std::optional<tvapi::_VOICE_MODE> voice;
    bool label = false;
    std::optional<std::string> title;
    bool show = false;
    bool verbose = false;
    // Subcommands'.
    double seconds = 3;
    std::string output;    // record, timeshift: the file; surf: the folder
    std::string playFile;  // play
    std::string still;     // preview
    std::optional<uint32_t> kbps;
    uint32_t quality = 0;  // the encoder option
    int32_t thumbnails = 0;
    bool recordOnly = false;
    double pause = 0;
    double rewind = 0;
    bool catchUp = false;
    std::optional<double> seek;
    std::optional<int32_t> speed;
    std::vector<int32_t> channels;  // surf
    std::optional<uint32_t> registerEntry;
    bool cable = false;  // scan
    bool noOffset = false;

    int32_t DispChannel() const { return dispChannel.value_or(channel); }
    // The tuner input: the one asked for, else cable for channels from 100 on.
    tvapi::_INPUT_SOURCE Input() const {
        if (inputGiven) return input;
        return channel >= 100 ? tvapi::INPUT_SOURCE_CABLE : tvapi::INPUT_SOURCE_ANTENNA;
    }
};

struct Parsed {
    std::optional<Options> options;  // empty: help was asked for, or an error
    bool help = false;
    std::string error;  // bad usage
};

Parsed ParseOptions(const std::vector<std::string>& arguments);
const char* HelpText();

}  // namespace tvhost
