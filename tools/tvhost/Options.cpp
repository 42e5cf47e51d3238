/*
 * Turns the argument list into an Options value, a request for help or one error message.
 * ParseOptions looks for help first, takes the command from the first argument, then goes through
 * the rest in one pass, checking each option against the shared ones and the command's own set
 * from OwnOptions. Numbers go through ToInt and ToSeconds, which also check the range. Rules that
 * involve several options wait until the pass is over, as options may come in any order.
 */
#include "Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace tvhost {

namespace {

using namespace tvapi;

// Defaults and ranges are repeated here by hand: 3 seconds and channel 4 are set in Options, and
// the limits are in ParseOptions. A change there needs the same change in this text.
const char kHelp[] =
    "usage: tvhost COMMAND [OPTIONS]\n"
    "Drives the TV API on the capture card (the simulated one without a card) and prints each\n"
    "call, its result and the values read.\n"
    "\n"
    "commands:\n"
    "  scan [--cable] [--no-offset]       scans the antenna (or cable) band in the live mode;\n"
    "                                     Ctrl-C cancels\n"
    "  preview [--seconds N] [--still FILE]\n"
    "                                     live preview for N seconds (default 3), then a still\n"
    "                                     picture as a 24-bit BMP (layouts 0 to 2)\n"
    "  record -o FILE [--seconds N] [--kbps K] [--quality Q] [--thumbnails N] [--record-only]\n"
    "                                     records N seconds (default 3) at K kbit/s (default 6000)\n"
    "                                     with encoder option Q (default 0); N thumbnails; the\n"
    "                                     record-only graph records without a picture\n"
    "  timeshift -o FILE [--seconds N] [--pause S] [--rewind S] [--catch-up]\n"
    "                                     time-shift on FILE for N seconds (default 3) of play:\n"
    "                                     pause for S seconds, seek back S seconds, jump to the\n"
    "                                     recorded time less 5 s\n"
    "  play FILE [--seconds N] [--seek S] [--speed P]\n"
    "                                     plays FILE for N seconds (default 3) from S seconds at\n"
    "                                     P percent of normal speed\n"
    "  surf --channels LIST [-o DIR]      a picture of each channel of LIST (\"1,4,6\") as a BMP in\n"
    "                                     DIR (default .)\n"
    "  sound [--register N]               lists the sound devices; registers entry N\n"
    "\n"
    "options:\n"
    "  --input antenna|composite|svideo|cable   input (default antenna, cable from channel 100)\n"
    "  --channel N                        tuning channel (default 4)\n"
    "  --disp N                           display channel (default the channel)\n"
    "  --layout 0..4                      capture layout (default 1)\n"
    "  --voice main|sub|main+sub|mono|stereo    sound mode\n"
    "  --label                            shows the channel label\n"
    "  --title TEXT                       shows TEXT as the title\n"
    "  --show                             shows the picture in a window when a display exists\n"
    "  -v                                 prints every call\n"
    "  --help                             this text\n"
    "\n"
    "exit status: 0 when every call returned 0, 1 otherwise (the last line names the failing\n"
    "call), 2 for bad usage\n";

// Accepts a whole decimal number from low to high, both included, and leaves *out alone on
// failure. Empty text needs its own test, since strtoll would give 0 for it with nothing left
// over.
bool ToInt(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not clear it on success, so an old
    // value must be cleared first.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // *end is the first character not used, so "12x" is refused and not read as 12.
    if (errno || *end || v < low || v > high) return false;
    *out = v;
    return true;
}

// Fractions such as "2.5" are accepted, up to one day. The limit keeps later conversions in range:
// 86400 s is 86400000 ms, which fits in 32 bits.
bool ToSeconds(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "nan" and "inf". A NaN would pass both range comparisons, so isfinite has
    // to catch it.
    if (errno || *end || !std::isfinite(v) || v < 0 || v > 86400) return false;
    *out = v;
    return true;
}

// Which options each subcommand takes beside the shared ones.
const std::set<std::string>& OwnOptions(Command c) {
    // The sets are built once and returned by reference. An option missing from its command's set
    // is refused before its value is looked at.
    static const std::set<std::string> scan{"--cable", "--no-offset"};
    static const std::set<std::string> preview{"--seconds", "--still"};
    static const std::set<std::string> record{"-o",        "--seconds",    "--kbps",
                                              "--quality", "--thumbnails", "--record-only"};
    static const std::set<std::string> timeshift{"-o", "--seconds", "--pause", "--rewind", "--catch-up"};
    static const std::set<std::string> play{"--seconds", "--seek", "--speed"};
    static const std::set<std::string> surf{"--channels", "-o"};
    static const std::set<std::string> sound{"--register"};
    switch (c) {
        case Command::Scan:
            return scan;
        case Command::Preview:
            return preview;
        case Command::Record:
            return record;
        case Command::TimeShift:
            return timeshift;
        case Command::Play:
            return play;
        case Command::Surf:
            return surf;
        // Stands for Sound; a new command without its own case would get the sound options too.
        default:
            return sound;
    }
}

}  // namespace

const char* HelpText() {
    return kHelp;
}

// The arguments start with the command, without the program name. On success options is filled; on
// help or an error it stays empty.
Parsed ParseOptions(const std::vector<std::string>& args) {
    Parsed result;
    // Captures result by reference and returns a copy of it, so an error can be stored and
    // returned in one statement.
    auto fail = [&](std::string why) {
        result.error = std::move(why);
        return result;
    };
    // Help wins over everything else, even over bad usage earlier in the list. It is found in the
    // place of a value as well: "--title --help" prints the help.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            result.help = true;
            return result;
        }
    if (args.empty()) return fail("no command given");
    Options o;
    // The command must come first: in "-v preview" the "-v" is taken as an unknown command.
    const std::string& name = args[0];
    if (name == "scan")
        o.command = Command::Scan;
    else if (name == "preview")
        o.command = Command::Preview;
    else if (name == "record")
        o.command = Command::Record;
    else if (name == "timeshift")
        o.command = Command::TimeShift;
    else if (name == "play")
        o.command = Command::Play;
    else if (name == "surf")
        o.command = Command::Surf;
    else if (name == "sound")
        o.command = Command::Sound;
    else
        return fail("unknown command \"" + name + "\"");

    bool surfChannels = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A new option that takes a value must be listed here, or its value would be read as the
        // next argument. It also needs a place in shared or in OwnOptions, and a branch below;
        // without the branch it would be accepted and do nothing.
        const bool takesValue = a == "--input" || a == "--channel" || a == "--disp" || a == "--layout" ||
                                a == "--voice" || a == "--title" || a == "--seconds" || a == "--still" ||
                                a == "-o" || a == "--kbps" || a == "--quality" || a == "--thumbnails" ||
                                a == "--pause" || a == "--rewind" || a == "--seek" || a == "--speed" ||
                                a == "--channels" || a == "--register";
        const bool shared = a == "--input" || a == "--channel" || a == "--disp" || a == "--layout" ||
                            a == "--voice" || a == "--label" || a == "--title" || a == "--show" || a == "-v";
        if (a.size() > 1 && a[0] == '-' && !shared && !OwnOptions(o.command).count(a))
            return fail("\"" + a + "\" is not an option of " + name);
        // A lone "-" or an empty argument counts as a plain argument, not as an option.
        if (!(a.size() > 1 && a[0] == '-')) {
            // The first plain argument of play is its file, before or after the options. A second
            // one is an error, as is a plain argument to another command.
            if (o.command == Command::Play && o.playFile.empty()) {
                o.playFile = a;
                continue;
            }
            return fail("unexpected argument \"" + a + "\"");
        }
        std::string v;
        if (takesValue) {
            if (i + 1 >= args.size()) return fail(a + " needs a value");
            // Moving i on keeps the value from being parsed as an argument of its own. It is taken
            // as it stands, even with a leading dash: "-o -v" names a file "-v".
            v = args[++i];
        }
        int64_t n = 0;
        if (a == "--input") {
            // Recorded apart from the value because Input() otherwise chooses by channel:
            // "--channel 120" alone gives cable, but with "--input antenna" it stays antenna.
            o.inputGiven = true;
            if (v == "antenna")
                o.input = INPUT_SOURCE_ANTENNA;
            else if (v == "composite")
                o.input = INPUT_SOURCE_COMPOSITE;
            else if (v == "svideo")
                o.input = INPUT_SOURCE_SVIDEO;
            else if (v == "cable")
                o.input = INPUT_SOURCE_CABLE;
            else
                return fail("--input takes antenna, composite, svideo or cable");
        } else if (a == "--channel") {
            if (!ToInt(v, 1, 199, &n)) return fail("--channel takes 1 to 199");
            o.channel = static_cast<int32_t>(n);
        } else if (a == "--disp") {
            if (!ToInt(v, 0, 999, &n)) return fail("--disp takes 0 to 999");
            // Being optional, a display channel of 0 is kept apart from none given, which falls
            // back to the tuning channel.
            o.dispChannel = static_cast<int32_t>(n);
        } else if (a == "--layout") {
            if (!ToInt(v, 0, 4, &n)) return fail("--layout takes 0 to 4");
            // The cast relies on the range check above it, which lets through 0 to 4 only.
            o.layout = static_cast<_CAPTURE_MODE>(n);
        } else if (a == "--voice") {
            if (v == "main")
                o.voice = VOICE_MODE_MAIN;
            else if (v == "sub")
                o.voice = VOICE_MODE_SUB;
            else if (v == "main+sub")
                o.voice = VOICE_MODE_MAIN_SUB;
            else if (v == "mono")
                o.voice = VOICE_MODE_MONO;
            else if (v == "stereo")
                o.voice = VOICE_MODE_STEREO;
            else
                return fail("--voice takes main, sub, main+sub, mono or stereo");
        } else if (a == "--label") {
            o.label = true;
        } else if (a == "--title") {
            o.title = v;
        } else if (a == "--show") {
            o.show = true;
        } else if (a == "-v") {
            o.verbose = true;
        } else if (a == "--seconds") {
            if (!ToSeconds(v, &o.seconds)) return fail("--seconds takes a number of seconds");
        } else if (a == "--still") {
            o.still = v;
        } else if (a == "-o") {
            o.output = v;
        } else if (a == "--kbps") {
            if (!ToInt(v, 1, 100000, &n)) return fail("--kbps takes 1 to 100000");
            o.kbps = static_cast<uint32_t>(n);
        } else if (a == "--quality") {
            if (!ToInt(v, 0, 255, &n)) return fail("--quality takes 0 to 255");
            o.quality = static_cast<uint32_t>(n);
        } else if (a == "--thumbnails") {
            if (!ToInt(v, 0, 1000, &n)) return fail("--thumbnails takes 0 to 1000");
            o.thumbnails = static_cast<int32_t>(n);
        } else if (a == "--record-only") {
            o.recordOnly = true;
        } else if (a == "--pause") {
            if (!ToSeconds(v, &o.pause)) return fail("--pause takes a number of seconds");
        } else if (a == "--rewind") {
            if (!ToSeconds(v, &o.rewind)) return fail("--rewind takes a number of seconds");
        } else if (a == "--catch-up") {
            o.catchUp = true;
        } else if (a == "--seek") {
            double s = 0;
            if (!ToSeconds(v, &s)) return fail("--seek takes a number of seconds");
            // Goes through a local because o.seek is optional: "--seek 0" still makes RunPlay set
            // the position, while leaving the option out does not.
            o.seek = s;
        } else if (a == "--speed") {
            if (!ToInt(v, 1, 100000, &n)) return fail("--speed takes a percentage");
            // Also optional, so an explicit 100 is still passed on to the player.
            o.speed = static_cast<int32_t>(n);
        } else if (a == "--channels") {
            surfChannels = true;
            std::stringstream list(v);
            std::string item;
            // "1,4,6" gives three items. An empty item, as in "1,,4", is refused by ToInt, but a
            // comma at the end adds none. A repeated --channels adds to the list, whereas most
            // other options keep the last value.
            while (std::getline(list, item, ',')) {
                if (!ToInt(item, 1, 199, &n)) return fail("--channels takes channels 1 to 199, as in 1,4,6");
                o.channels.push_back(static_cast<int32_t>(n));
            }
            // An empty value yields no item at all, so the loop has nothing to refuse.
            if (o.channels.empty()) return fail("--channels takes channels 1 to 199, as in 1,4,6");
        } else if (a == "--register") {
            if (!ToInt(v, 0, 255, &n)) return fail("--register takes an entry number");
            // Entry 0 can be chosen, since an empty optional and not 0 means that no entry was
            // asked for.
            o.registerEntry = static_cast<uint32_t>(n);
        } else if (a == "--cable") {
            o.cable = true;
        } else if (a == "--no-offset") {
            o.noOffset = true;
        }
    }
    // An empty value after -o counts as no file, since only the text is tested.
    if ((o.command == Command::Record || o.command == Command::TimeShift) && o.output.empty())
        return fail(name + " needs -o FILE");
    if (o.command == Command::Play && o.playFile.empty()) return fail("play needs a FILE");
    if (o.command == Command::Surf && !surfChannels) return fail("surf needs --channels LIST");
    // Filled in after the pass, so it cannot hide a missing -o from the check for record and
    // timeshift.
    if (o.command == Command::Surf && o.output.empty()) o.output = ".";
    // Layouts 3 and 4 have no still pictures.
    if (!o.still.empty() && o.layout > CAPTURE_MODE_720X480) return fail("--still needs --layout 0, 1 or 2");
    // The one place where options is set, so no caller gets a half-parsed set.
    result.options = o;
    return result;
}

}  // namespace tvhost
