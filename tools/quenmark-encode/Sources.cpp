/*
 * Turns the options into the sources of a run and the picture size, line count and sampling rate
 * that go with them. openSources first copies the options' values; openVideo and openAudio then
 * replace them with what a y4m or WAV header says. Both helpers look at the start of their input
 * to find its format and check it against options given explicitly. With neither --video nor
 * --audio, the built-in pattern and tone serve, as far as the type asks for them.
 */
#include "Sources.h"

#include <cstring>
#include <vector>

#include "AudioFile.h"
#include "PatternVideo.h"
#include "ToneAudio.h"
#include "VideoFile.h"
#include "fail.h"
#include "inputFiles.h"
#include "messages.h"

namespace encodeDriver {

namespace {

// The video system that codes a y4m stream's frame rate.
unsigned linesForRate(const Y4mHeader& h, const Options& o) {
    // A header without a rate leaves the choice to --lines.
    if (!h.rateNumerator) return o.lines;
    const uint64_t n = h.rateNumerator, d = h.rateDenominator;
    const std::string rate = std::to_string(n) + ":" + std::to_string(d);
    unsigned lines;
    // Cross-multiplied in 64 bits, so unreduced rates match exactly: 60000:2002 gives 60060000 on
    // both sides and means 525 lines, 50:2 means 625.
    if (n * 1001 == d * 30000)
        lines = 525;
    else if (n == d * 25)
        lines = 625;
    else
        throw InputError("y4m: frame rate " + rate +
                         " cannot be coded: the encoder codes 30000:1001 (525 lines) and 25:1 (625 lines)");
    // Only a --lines given by the user can conflict; the default yields to the header.
    if (o.linesGiven && o.lines != lines)
        fail("--lines " + std::to_string(o.lines) + " does not code the y4m frame rate " + rate +
             " (that is --lines " + std::to_string(lines) + ")");
    return lines;
}

void openVideo(const Options& o, Sources& s) {
    FILE* f = openInput(o.video);
    // The constructor reads the start of the stream, so isY4m() is already settled below. Standard
    // input is not owned and stays open.
    auto file = std::make_unique<VideoFile>(f, o.video == "-" ? "standard input" : o.video, f != stdin);
    s.width = o.width;
    s.height = o.height;
    if (file->isY4m()) {
        const Y4mHeader& h = file->y4mHeader();
        if (!o.fourcc.empty() && o.fourcc != "I420") fail("--fourcc: a y4m stream is pushed as I420");
        if (o.doubleLine)
            fail("--double-line takes raw fields of packed lines (--fourcc YUY2 or UYVY), not a y4m stream");
        if (o.sizeGiven && (h.width != o.width || h.height != o.height))
            fail("--size differs from the y4m header's size");
        if (h.interlace == 't' || h.interlace == 'b' || h.interlace == 'm')
            warn(o.video + ": interlaced frames (I" + std::string(1, h.interlace) +
                 ") are coded as progressive pictures");
        s.width = h.width;
        s.height = h.height;
        s.lines = linesForRate(h, o);
        s.videoDescription = "y4m frame of " + std::to_string(h.width) + "x" + std::to_string(h.height);
    } else {
        // A .y4m name without the magic is refused, or its bytes would be coded as raw pictures.
        if (endsWith(o.video, ".y4m")) throw InputError("y4m: not a YUV4MPEG2 stream: " + o.video);
        const std::string layout = o.fourcc.empty() ? "I420" : o.fourcc;
        uint32_t code = 0;
        const size_t bytes = rawFrameBytes(layout, s.width, s.height, code);
        if (!bytes) fail("--fourcc: unknown layout " + layout + " (RGB24 RGB32 I420 IYUV YV12 YUY2 UYVY)");
        if (o.doubleLine && layout != "YUY2" && layout != "UYVY")
            fail("--double-line takes fields of packed lines: --fourcc YUY2 or UYVY");
        file->setRawLayout(bytes, code);
        s.videoDescription = "raw " + layout + " frame of " + std::to_string(s.width) + "x" +
                             std::to_string(s.height) + " (" + std::to_string(bytes) +
                             " bytes; --size gives another size)";
    }
    s.video = std::move(file);
}

void openAudio(const Options& o, Sources& s) {
    FILE* f = openInput(o.audio);
    const std::string name = o.audio == "-" ? "standard input" : o.audio;
    uint64_t limit = UINT64_MAX;
    // A WAV file is known by its header, also on standard input; anything else is raw PCM.
    std::vector<uint8_t> head(12);
    // Shrinks to the bytes that were there, so a shorter input fails the size test and counts as
    // raw PCM unless it is named .wav.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    if (head.size() == 12 && !std::memcmp(head.data(), "RIFF", 4)) {
        const WavFormat w = readWavHeader(f, head.data(), knownSize(f));
        if (o.arateGiven && w.rate != o.arate) fail("--arate differs from the WAV file's sampling rate");
        s.audioRate = w.rate;
        limit = w.dataBytes;
        // The header is not sound. For raw PCM these bytes stay in head and are handed to
        // FileAudio, since f is already past them.
        head.clear();
    } else if (endsWith(o.audio, ".wav")) {
        // No FileAudio owns f yet, so it is closed by hand before the throw.
        if (f != stdin) std::fclose(f);
        throw InputError("wav: not a RIFF WAVE file: " + o.audio);
    }
    s.audio = std::make_unique<FileAudio>(f, name, f != stdin, limit, std::move(head));
}

}  // namespace

Sources openSources(const Options& o) {
    Sources s;
    s.lines = o.lines;
    s.audioRate = o.arate;
    s.width = o.width;
    s.height = o.height;
    // Type 2 is video alone and type 3 audio alone; other values take both.
    const bool useVideo = o.type != 3, useAudio = o.type != 2;
    const bool pattern = o.video.empty() && o.audio.empty();
    const std::string what = "--type " + std::to_string(o.type) + " codes ";
    if (useVideo && !o.video.empty())
        openVideo(o, s);
    else if (useVideo && !pattern)
        fail(what + "video: give --video too (or neither --video nor --audio for the test pattern)");
    if (useAudio && !o.audio.empty())
        openAudio(o, s);
    else if (useAudio && !pattern)
        fail(what + "audio: give --audio too (or neither --video nor --audio for the test tone)");
    if (pattern) {
        const double frameRate = s.lines == 625 ? 25.0 : 30000.0 / 1001.0;
        if (useVideo) {
            // The added half rounds to the nearest frame: 10 seconds at 30000/1001 is 299.7, so
            // 300 frames.
            s.video = std::make_unique<PatternVideo>(
                s.width, s.height, static_cast<uint64_t>(o.seconds * frameRate + 0.5), o.doubleLine);
            s.videoDescription = "pattern frame";
        }
        if (useAudio)
            s.audio =
                std::make_unique<ToneAudio>(s.audioRate, static_cast<uint64_t>(o.seconds * s.audioRate));
    }
    return s;
}

}  // namespace encodeDriver
