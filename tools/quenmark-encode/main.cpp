// The encoder driver: feeds video and audio to the encoder library through its exports only.
// Input: YUV4MPEG2 or raw video frames, WAV or raw 16-bit stereo PCM ("-" reads standard input);
// without input it encodes a moving test pattern and a tone. Exit status 0 only when the run
// finished (end state 2) and coded something; 2 for a refused command line or input, 1 for a
// run that failed, 128 + the signal's number after SIGINT or SIGTERM (the stream complete).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameList.h"
#include "Interrupts.h"
#include "LibraryConfig.h"
#include "MediaPacer.h"
#include "Options.h"
#include "OutputRelay.h"
#include "Sources.h"
#include "fail.h"
#include "inputFiles.h"
#include "messages.h"
#include "quenmark.h"

using namespace encodeDriver;

namespace {

// What the end callback reported.
struct EndReport {
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    int state = 0;
    MediaPacer* pacer = nullptr;
};

void onEnd(int state, void* user) {
    auto* report = static_cast<EndReport*>(user);
    std::lock_guard lock(report->mutex);
    report->ended = true;
    report->state = state;
    report->pacer->stop();
    report->done.notify_all();
}

// The first error of a reader thread; the run then ends in order.
class ReaderErrors {
  public:
    void set(const std::string& text) {
        std::lock_guard lock(mutex_);
        if (text_.empty()) text_ = text;
    }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

  private:
    std::mutex mutex_;
    std::string text_;
};

// Refuses a run that would write over one of its own inputs.
void refuseOverwritingInputs(const Options& o) {
    const FileIdentity output = identify(o.output), log = identify(o.log);
    for (const std::string* input : {&o.video, &o.audio}) {
        const FileIdentity in = identify(*input);
        if (output == in) fail("-o " + o.output + " is the input " + *input + ": it would be overwritten");
        if (log == in) fail("--log " + o.log + " is the input " + *input + ": it would be overwritten");
    }
    if (output == log ||
        (!output.exists && !log.exists && !o.log.empty() &&
         std::filesystem::weakly_canonical(o.output) == std::filesystem::weakly_canonical(o.log)))
        fail("-o and --log are the same file " + o.output);
}

// The library opens the log by name at its first line; it gets our own way into the file we
// opened, so that a log that cannot be opened is said at once. Empty: the log goes to
// standard output.
int openLog(const std::string& path) {
    if (path.empty()) return -1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        warn("cannot open the log " + path + " (" + std::strerror(errno) + "): it goes to standard output");
    return fd;
}

int run(const Options& o) {
    const FrameList frameList = parseFrames(o.frames);
    refuseOverwritingInputs(o);
    MediaPacer pacer;
    // Before any other thread: every thread then leaves SIGINT and SIGTERM to the watcher. A
    // first signal while the inputs are opened ends the run before it starts.
    Interrupts interrupts([&] { pacer.stop(); });
    Sources sources = openSources(o);
    const double frameRate = sources.lines == 625 ? 25.0 : 30000.0 / 1001.0;

    LibraryConfig config;
    config.mpegStandard = o.mpeg;
    config.streamType = o.type;
    config.videoLines = sources.lines;
    config.pictureWidth = sources.width;
    config.pictureHeight = sources.height;
    config.inputFourcc = sources.video ? sources.video->fourcc : fourccCode("I420");
    config.videoBitRate = o.vbitrate;
    config.audioBitRate = o.abitrate;
    config.audioSamplingRate = sources.audioRate;
    config.dctMode = o.dct4x4 ? 1 : 0;
    config.fixedQuantiser = o.quant;
    config.searchMethod = o.search;
    config.searchParameter = o.searchParam;
    config.doubleLine = o.doubleLine ? 1 : 0;
    config.fdctMode = o.fdct;
    if (!configureLibrary(config)) fail(explainRefusal(config));
    if (const std::string why = whyNotWritable(o.output); !why.empty())
        fail("cannot write " + o.output + ": " + why);

    if (interrupts.signal()) return 128 + interrupts.signal();

    const int logFd = openLog(o.log);
    const std::string logPath = logFd >= 0 ? "/proc/self/fd/" + std::to_string(logFd) : std::string();
    OutputRelay output(o.output);
    if (!output.start()) {
        std::fprintf(stderr, "quenmark-encode: %s\n", output.error().c_str());
        return 1;
    }
    QuenmarkSetFilenames(output.libraryPath().c_str(), logPath.empty() ? nullptr : logPath.c_str());
    EndReport report;
    report.pacer = &pacer;
    QuenmarkSetCallbackOnEnd(onEnd, &report);
    const bool started = QuenmarkStart() != 0;
    output.libraryOpened();
    if (!started) {
        output.finish();
        // A build that failed has already reported its end state when the start returns.
        std::lock_guard lock(report.mutex);
        if (report.ended)
            std::fprintf(stderr, "quenmark-encode: the encoder did not start (end state %d)\n", report.state);
        else
            std::fprintf(stderr, "quenmark-encode: the encoder did not start\n");
        return 1;
    }

    std::atomic<uint64_t> framesRead{0}, pushed{0}, audioBytes{0};
    ReaderErrors errors;
    VideoSource* video = sources.video.get();
    AudioSource* audio = sources.audio.get();
    if (!video) pacer.ended(MediaPacer::kVideo);
    if (!audio) pacer.ended(MediaPacer::kAudio);
    std::thread videoThread, audioThread;
    if (video) {
        videoThread = std::thread([&] {
            try {
                std::vector<uint8_t> frame;
                for (uint64_t n = 0; !frameList.pastEnd(n) && !pacer.stopped() && video->next(frame); ++n) {
                    ++framesRead;
                    const double end = static_cast<double>(n + 1) / frameRate;
                    if (frameList.contains(n)) {
                        pacer.waitTurn(MediaPacer::kVideo, end);
                        if (pacer.stopped()) break;
                        QuenmarkPushVideoData(frame.data(), static_cast<unsigned>(frame.size()),
                                              static_cast<unsigned>(n));
                        ++pushed;
                    }
                    // A skipped frame's time passes too, or the audio would wait for it.
                    pacer.reached(MediaPacer::kVideo, end);
                }
            } catch (const InputError& e) {
                errors.set(e.what());
                pacer.stop();
            }
            pacer.ended(MediaPacer::kVideo);
            QuenmarkPushVideoData(nullptr, 0, 0);
        });
    }
    if (audio) {
        audioThread = std::thread([&] {
            try {
                std::vector<uint8_t> block(1152 * 4);
                size_t n;
                while (!pacer.stopped() && (n = audio->read(block)) > 0) {
                    const double end = static_cast<double>(audioBytes + n) / (4.0 * sources.audioRate);
                    pacer.waitTurn(MediaPacer::kAudio, end);
                    if (pacer.stopped()) break;
                    QuenmarkPushAudioData(block.data(), static_cast<unsigned>(n));
                    audioBytes += n;
                    pacer.reached(MediaPacer::kAudio, end);
                }
            } catch (const InputError& e) {
                errors.set(e.what());
                pacer.stop();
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
    // The end is reported from the encoder's monitor just before its thread leaves.
    for (int i = 0; i < 5000 && QuenmarkRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    output.finish();
    if (logFd >= 0) ::close(logFd);

    int status = 0;
    auto failed = [&](const std::string& text) {
        std::fprintf(stderr, "quenmark-encode: %s\n", text.c_str());
        status = 1;
    };
    if (!errors.text().empty()) failed(errors.text());
    if (!output.error().empty()) failed(output.error());
    if (report.state != 2) {
        failed("encoding ended in state " + std::to_string(report.state) +
               (report.state == 4 ? " (stopped)" : " (error)"));
    } else if (!interrupts.signal()) {
        // The library's own count is reset when its run ends; a pushed frame is always coded.
        if (video && pushed == 0)
            failed("no picture was coded: " + std::to_string(framesRead.load()) + " frames read, " +
                   std::to_string(pushed.load()) + " pushed (a frame is one " + sources.videoDescription +
                   ")");
        else if (!video && audioBytes == 0)
            failed("no audio was coded: the input held no sample");
        else if (output.bytesWritten() == 0)
            failed("nothing was written to " + o.output);
    }
    if (interrupts.signal()) return 128 + interrupts.signal();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader of the output or of standard output that goes away is a failed write, reported.
    std::signal(SIGPIPE, SIG_IGN);
    const Options o = parseOptions(argc, argv);
    try {
        return run(o);
    } catch (const InputError& e) {
        fail(e.what());
    }
}
