/*
 * Turns the command line into an Options value in one pass, then checks the rules that span
 * several options. Values are checked as they are met, while rules between options wait for the
 * end of the loop, so the order of the options does not matter to them. When an option is
 * repeated, the later value replaces the earlier one. Bit rates, sampling rate, quantiser and
 * search parameter are checked only as numbers here, not against the encoder's limits.
 */
#include "Options.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "Y4mHeader.h"
#include "decimal.h"
#include "fail.h"
#include "quenmark.h"

namespace encodeDriver {

namespace {

// The same limit as for a y4m header, so --size cannot ask for a picture larger than a stream
// could declare.
constexpr unsigned kMaxSide = Y4mHeader::kMaxSide;

// The defaults are written out by hand here and must be changed together with the initial values
// in Options and the 240 lines set in parseOptions.
const char kUsage[] =
    "usage: quenmark-encode -o FILE [options]\n"
    "  -o FILE              output file\n"
    "  --log FILE           encoder log (default: standard output)\n"
    "  --mpeg 1|2           MPEG-1 system stream or MPEG-2 program stream (default 2)\n"
    "  --type 1|2|3         1 video and audio, 2 video only, 3 audio only (default 1)\n"
    "  --lines 525|625      video system (default 525; a y4m stream's frame rate chooses)\n"
    "  --size WxH           pushed picture size (default 720x480, 720x240 with --double-line,\n"
    "                       or the y4m header's)\n"
    "  --fourcc F           raw video layout: RGB24 RGB32 I420 IYUV YV12 YUY2 UYVY (default I420)\n"
    "  --vbitrate BPS       video bit rate (default 4000000)\n"
    "  --abitrate BPS       audio bit rate (default 224000)\n"
    "  --arate HZ           audio sampling rate (default 48000, or the WAV header's)\n"
    "  --dct4x4             reduced 4x4 coding (MPEG-2 only)\n"
    "  --quant Q            fixed quantiser, 0 = rate control (default 0)\n"
    "  --search M           motion search method 0..3 (default 2)\n"
    "  --search-param N     parameter of search methods 1 and 2 (default 4)\n"
    "  --double-line        each pushed frame is one field (raw YUY2 or UYVY), its lines doubled\n"
    "  --fdct 0|1           DCT kernel pair (default 0)\n"
    "  --video FILE         video input: YUV4MPEG2 (known by its header) or raw frames\n"
    "                       ('-' = standard input)\n"
    "  --audio FILE         audio input: WAV or raw 16-bit stereo PCM ('-' = standard input)\n"
    "  --seconds N          length of the built-in test pattern and tone (default 10)\n"
    "  --frames LIST        frame numbers to push, e.g. 0-99,103-299; the gaps become dummy pictures\n"
    "  --self-check         check that the encoder library can run on this machine\n"
    "  --help               this text\n"
    "Without --video and --audio the built-in moving test pattern and a 1 kHz tone are encoded.\n";

// The UINT32_MAX bound makes the cast lossless where unsigned has 32 bits. The option's name is
// passed in only for the message.
unsigned parseUnsigned(const std::string& option, const char* text) {
    uint64_t v = 0;
    if (!parseDecimal(text, UINT32_MAX, v)) fail(option + ": not a number: " + text);
    return static_cast<unsigned>(v);
}

// One of the values the option allows.
unsigned parseChoice(const std::string& option, const char* text, std::initializer_list<unsigned> allowed,
                     const char* said) {
    const unsigned v = parseUnsigned(option, text);
    for (unsigned a : allowed)
        if (v == a) return v;
    // Nothing is returned after this, so the function relies on fail not coming back.
    fail(option + ": expected " + said + ", got " + text);
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advancing i makes the loop step over the value, so each branch must call this exactly
        // once. The next argument is taken whatever it looks like: "-o --log" names an output file
        // "--log".
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        // Answers and exits on the spot, so arguments after it are not looked at and -o is not
        // needed; a bad option before it still fails first.
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--self-check") {
            // The library leaves no encoder when the processor check fails: every export returns 0.
            const bool ok =
                QuenmarkSetConfig(2, 1, 525, 720, 480, 0, 4000000, 224000, 48000, 0, 0, 2, 4, 0, 0) == 1;
            std::puts(ok ? "self-check: ok" : "self-check: the encoder library did not load its encoder");
            // The exit status carries the result too, so a script can test it without reading the
            // text.
            std::exit(ok ? 0 : 1);
        } else if (a == "-o") {
            o.output = value();
        } else if (a == "--log") {
            o.log = value();
        } else if (a == "--mpeg") {
            o.mpeg = parseChoice(a, value(), {1, 2}, "1 or 2");
        } else if (a == "--type") {
            o.type = parseChoice(a, value(), {1, 2, 3}, "1, 2 or 3");
        } else if (a == "--lines") {
            o.lines = parseChoice(a, value(), {525, 625}, "525 or 625");
            // Records that the user chose the value, as a typed 525 could not otherwise be told
            // from the default. sizeGiven and arateGiven do the same for their options.
            o.linesGiven = true;
        } else if (a == "--size") {
            const std::string_view v = value();
            const size_t x = v.find('x');
            uint64_t w = 0, h = 0;
            // For "720x480" x is 3, giving "720" and "480". The missing 'x' is tested first, since
            // the substrings mean nothing without it, and zero sides are refused because
            // parseDecimal is given only an upper bound.
            if (x == std::string_view::npos || !parseDecimal(v.substr(0, x), kMaxSide, w) ||
                !parseDecimal(v.substr(x + 1), kMaxSide, h) || !w || !h)
                fail("--size: expected WxH, each from 1 to " + std::to_string(kMaxSide) + ", got " +
                     std::string(v));
            o.width = static_cast<unsigned>(w);
            o.height = static_cast<unsigned>(h);
            o.sizeGiven = true;
        } else if (a == "--fourcc") {
            o.fourcc = value();
        } else if (a == "--vbitrate") {
            o.vbitrate = parseUnsigned(a, value());
        } else if (a == "--abitrate") {
            o.abitrate = parseUnsigned(a, value());
        } else if (a == "--arate") {
            o.arate = parseUnsigned(a, value());
            o.arateGiven = true;
        } else if (a == "--dct4x4") {
            o.dct4x4 = true;
        } else if (a == "--quant") {
            o.quant = parseUnsigned(a, value());
        } else if (a == "--search") {
            o.search = parseChoice(a, value(), {0, 1, 2, 3}, "0, 1, 2 or 3");
        } else if (a == "--search-param") {
            o.searchParam = parseUnsigned(a, value());
        } else if (a == "--double-line") {
            o.doubleLine = true;
        } else if (a == "--fdct") {
            o.fdct = parseChoice(a, value(), {0, 1}, "0 or 1");
        } else if (a == "--video") {
            o.video = value();
        } else if (a == "--audio") {
            o.audio = value();
        } else if (a == "--seconds") {
            const char* v = value();
            char* end = nullptr;
            o.seconds = std::strtod(v, &end);
            // An empty value and trailing text are refused, so "10s" fails. Writing the test as
            // !(seconds > 0) also catches NaN, which compares false with everything, and the upper
            // bound of one day (86400 s) rules out infinity.
            if (!*v || *end || !(o.seconds > 0) || o.seconds > 86400)
                fail("--seconds: expected a positive number");
        } else if (a == "--frames") {
            // Kept as text; its syntax is not checked here. An empty list means every frame to
            // parseFrames.
            o.frames = value();
        } else {
            fail("unknown option " + a + " (see --help)");
        }
    }
    if (o.output.empty()) fail("-o FILE is required (see --help)");
    // Waits until the loop is done so that an explicit --size wins on either side of
    // --double-line. One field has half of the default 480 lines.
    if (o.doubleLine && !o.sizeGiven) o.height = 240;  // one field of the default picture
    // Two readers of one standard input would each take bytes meant for the other.
    if (o.video == "-" && o.audio == "-") fail("only one input can be standard input");
    // Checked last because --mpeg may come after --dct4x4.
    if (o.dct4x4 && o.mpeg != 2) fail("--dct4x4 needs --mpeg 2");
    return o;
}

}  // namespace encodeDriver
