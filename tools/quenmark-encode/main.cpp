// The encoder driver: feeds video and audio to the encoder library through its exports only.
// Input: YUV4MPEG2 or raw video frames, WAV or raw 16-bit stereo PCM ("-" reads standard input);
// without input it encodes a moving test pattern and a tone. Exit status 0 only when the run
// finished (end state 2).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AudioFile.h"
#include "FrameList.h"
#include "MediaPacer.h"
#include "Options.h"
#include "PatternVideo.h"
#include "ToneAudio.h"
#include "VideoFile.h"
#include "fail.h"
#include "inputFiles.h"
#include "quenmark.h"

using namespace encodeDriver;

namespace {

// What the end callback reported.
struct EndReport {
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    int state = 0;
};

void onEnd(int state, void* user) {
    auto* report = static_cast<EndReport*>(user);
    std::lock_guard lock(report->mutex);
    report->ended = true;
    report->state = state;
    report->done.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    const FrameList frameList = parseFrames(o.frames);
    const bool useVideo = o.type != 3, useAudio = o.type != 2;
    const bool pattern = o.video.empty() && o.audio.empty();
    const double frameRate = o.lines == 625 ? 25.0 : 30000.0 / 1001.0;

    // Video input.
    std::unique_ptr<VideoSource> video;
    unsigned width = o.width, height = o.height;
    if (useVideo && !o.video.empty()) {
        FILE* f = openInput(o.video);
        const bool y4m = endsWith(o.video, ".y4m") || (o.video == "-" && o.fourcc.empty());
        auto source = std::make_unique<FileVideo>(f, y4m);
        if (y4m) {
            if (!o.fourcc.empty() && o.fourcc != "I420") fail("--fourcc: a y4m stream is pushed as I420");
            unsigned w, h;
            readY4mHeader(f, w, h);
            if (o.sizeGiven && (w != width || h != height)) fail("--size differs from the y4m header's size");
            width = w;
            height = h;
            source->fourcc = fourccCode("I420");
            source->frameBytes = static_cast<size_t>(w) * h + 2 * (static_cast<size_t>(w / 2) * (h / 2));
        } else {
            source->frameBytes =
                rawFrameBytes(o.fourcc.empty() ? "I420" : o.fourcc, width, height, source->fourcc);
        }
        video = std::move(source);
    } else if (useVideo && pattern) {
        video = std::make_unique<PatternVideo>(
            width, height, static_cast<uint64_t>(o.seconds * frameRate + 0.5), o.doubleLine);
    } else if (useVideo) {
        fail("--type " + std::to_string(o.type) + " needs --video");
    }

    // Audio input.
    std::unique_ptr<AudioSource> audio;
    unsigned arate = o.arate;
    if (useAudio && !o.audio.empty()) {
        FILE* f = openInput(o.audio);
        uint64_t limit = UINT64_MAX;
        // A WAV file is known by its header, also on standard input; anything else is raw PCM.
        std::vector<uint8_t> head(12);
        head.resize(std::fread(head.data(), 1, head.size(), f));
        if (head.size() == 12 && !std::memcmp(head.data(), "RIFF", 4)) {
            unsigned wavRate = 0;
            limit = readWavHeader(f, head.data(), wavRate);
            if (o.arateGiven && wavRate != o.arate) fail("--arate differs from the WAV file's sampling rate");
            arate = wavRate;
            head.clear();
        } else if (endsWith(o.audio, ".wav")) {
            fail("wav: not a RIFF WAVE file: " + o.audio);
        }
        audio = std::make_unique<FileAudio>(f, limit, std::move(head));
    } else if (useAudio && pattern) {
        audio = std::make_unique<ToneAudio>(arate, static_cast<uint64_t>(o.seconds * arate));
    } else if (useAudio) {
        fail("--type " + std::to_string(o.type) + " needs --audio");
    }

    const uint32_t fourcc = video ? video->fourcc : fourccCode("I420");
    if (!QuenmarkSetConfig(o.mpeg, o.type, o.lines, width, height, fourcc, o.vbitrate, o.abitrate, arate,
                           o.dct4x4 ? 1 : 0, o.quant, o.search, o.searchParam, o.doubleLine ? 1 : 0, o.fdct))
        fail(
            "the encoder refused this configuration (check --mpeg, --type, --lines, the bit rates, --arate, "
            "--double-line with at most 240 lines, --fdct)");
    QuenmarkSetFilenames(o.output.c_str(), o.log.empty() ? nullptr : o.log.c_str());
    EndReport report;
    QuenmarkSetCallbackOnEnd(onEnd, &report);
    if (!QuenmarkStart()) {
        // A build that failed has already reported its end state when the start returns.
        std::lock_guard lock(report.mutex);
        if (report.ended)
            std::fprintf(stderr, "quenmark-encode: the encoder did not start (end state %d)\n", report.state);
        else
            std::fprintf(stderr, "quenmark-encode: the encoder did not start\n");
        return 1;
    }

    std::atomic<uint64_t> pushed{0};
    MediaPacer pacer;
    if (!video) pacer.ended(MediaPacer::kVideo);
    if (!audio) pacer.ended(MediaPacer::kAudio);
    std::thread videoThread, audioThread;
    if (video) {
        videoThread = std::thread([&] {
            std::vector<uint8_t> frame;
            for (uint64_t n = 0; !frameList.pastEnd(n) && QuenmarkRunning() && video->next(frame); ++n) {
                if (!frameList.contains(n)) continue;
                const double end = static_cast<double>(n + 1) / frameRate;
                pacer.waitTurn(MediaPacer::kVideo, end);
                QuenmarkPushVideoData(frame.data(), static_cast<unsigned>(frame.size()),
                                      static_cast<unsigned>(n));
                pacer.pushed(MediaPacer::kVideo, end);
                ++pushed;
            }
            pacer.ended(MediaPacer::kVideo);
            QuenmarkPushVideoData(nullptr, 0, 0);
        });
    }
    if (audio) {
        audioThread = std::thread([&] {
            std::vector<uint8_t> block(1152 * 4);
            uint64_t bytes = 0;
            size_t n;
            while (QuenmarkRunning() && (n = audio->read(block)) > 0) {
                bytes += n;
                const double end = static_cast<double>(bytes) / (4.0 * arate);
                pacer.waitTurn(MediaPacer::kAudio, end);
                QuenmarkPushAudioData(block.data(), static_cast<unsigned>(n));
                pacer.pushed(MediaPacer::kAudio, end);
            }
            pacer.ended(MediaPacer::kAudio);
            QuenmarkPushAudioData(nullptr, 0);
        });
    }

    const bool progress = isatty(STDERR_FILENO);
    {
        std::unique_lock lock(report.mutex);
        while (!report.done.wait_for(lock, std::chrono::milliseconds(250), [&] { return report.ended; })) {
            if (progress)
                std::fprintf(stderr, "\rframes pushed %llu, coded %u, dummy %u ",
                             static_cast<unsigned long long>(pushed.load()),
                             QuenmarkGetEncodedPictureNumber(), QuenmarkGetDroppedPictureNumber());
        }
    }
    if (progress) std::fputc('\n', stderr);
    if (videoThread.joinable()) videoThread.join();
    if (audioThread.joinable()) audioThread.join();
    while (QuenmarkRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    if (report.state != 2) {
        std::fprintf(stderr, "quenmark-encode: encoding ended in state %d (%s)\n", report.state,
                     report.state == 4 ? "stopped" : "error");
        return 1;
    }
    return 0;
}
