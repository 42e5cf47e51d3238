// The element in a pipeline: test sources -> encoder -> file. The stream is a program stream that
// ffmpeg decodes without an error, stopping by end of stream loses nothing, and each failure is
// one bus error with its HRESULT.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "EncoderStore.h"
#include "GraphEvents.h"
#include "GraphRun.h"
#include "TempDir.h"
#include "platform/ScopedEnv.h"

namespace {

using ferrolite::testing::Outcome;
using ferrolite::testing::runToEnd;

std::string launchLine(const std::string& video, const std::string& audio, const std::string& file,
                       int frames = 60) {
    return "videotestsrc is-live=true num-buffers=" + std::to_string(frames) + " ! " + video +
           " ! queue ! streamencoder name=e ! filesink location=" + file +
           " audiotestsrc is-live=true num-buffers=" + std::to_string(frames * 94 / 60) + " ! " + audio +
           " ! queue ! e.";
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What reached the file: each buffer's byte offsets and time stamp.
struct Written {
    std::mutex lock;
    std::vector<std::pair<uint64_t, uint64_t>> offsets;
    std::vector<GstClockTime> pts;
};

void recordWrites(GstElement* pipeline, Written* w) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    ASSERT_NE(sink, nullptr);
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto* w = static_cast<Written*>(data);
            GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
            std::lock_guard l(w->lock);
            w->offsets.emplace_back(GST_BUFFER_OFFSET(b), GST_BUFFER_OFFSET_END(b));
            w->pts.push_back(GST_BUFFER_PTS(b));
            return GST_PAD_PROBE_OK;
        },
        w, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
}

std::string capture(const std::string& cmd) {
    std::string said;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            said += buf;
        pclose(p);
    }
    return said;
}

bool have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

const char* kYuy2 = "video/x-raw,format=YUY2,width=720,height=480,framerate=30000/1001";
const char* kStereo = "audio/x-raw,format=S16LE,rate=48000,channels=2";

class StreamEncoderGraph : public ::testing::Test {
  protected:
    ferrolite::testing::EncoderStore store_;
    testsupport::TempDir dir_;
    std::string file_ = dir_.path() + "/out.mpg";
};

TEST_F(StreamEncoderGraph, EncodesAProgramStreamAndDrainsAtEndOfStream) {
    for (uint32_t type : {2u, 1u}) {
        SCOPED_TRACE(type);
        store_.Put("MpegTypeFlg", type);
        Written written;
        std::string line = launchLine(kYuy2, kStereo, file_);
        line.replace(line.find("filesink"), 8, "filesink name=file");
        Outcome o = runToEnd(line, 30, [&](GstElement* p) { recordWrites(p, &written); });
        EXPECT_TRUE(o.eos);
        {  // byte offsets contiguous from 0, time stamps never going back
            std::lock_guard l(written.lock);
            ASSERT_FALSE(written.offsets.empty());
            uint64_t next = 0;
            for (auto [from, to] : written.offsets) {
                ASSERT_EQ(from, next);
                next = to;
            }
            for (size_t i = 1; i < written.pts.size(); ++i)
                ASSERT_LE(written.pts[i - 1], written.pts[i]) << i;
            EXPECT_EQ(next, readAll(file_).size());
        }
        EXPECT_TRUE(o.errors.empty());
        const std::vector<uint8_t> bytes = readAll(file_);
        ASSERT_GT(bytes.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
                  (std::vector<uint8_t>{0, 0, 1, 0xBA}));
        // 60 frames sent, the first (offset 0) dropped; a loaded machine may lose live frames before
        // they reach the encoder, never add any.
        ASSERT_TRUE(store_.Held("SumFrame"));
        EXPECT_LE(*store_.Held("SumFrame"), 60u);
        EXPECT_GE(*store_.Held("SumFrame"), 30u);
        EXPECT_EQ(store_.Held("VideoWidth"), 720u);
        EXPECT_EQ(store_.Held("FourCC"), 1u);
        EXPECT_EQ(store_.Held("AudioSampleRate"), 48000u);
        EXPECT_EQ(store_.Held("AudioChannelCount"), 2u);
        if (std::system("command -v ffmpeg >/dev/null 2>&1") == 0) {
            const std::string cmd =
                "ffmpeg -v error -xerror -err_detect crccheck+buffer+explode -i " + file_ + " -f null - 2>&1";
            FILE* p = popen(cmd.c_str(), "r");
            ASSERT_NE(p, nullptr);
            char buf[256];
            std::string said;
            while (fgets(buf, sizeof buf, p))
                said += buf;
            EXPECT_EQ(pclose(p), 0);
            EXPECT_EQ(said, "");
            const std::string probe = "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + file_;
            p = popen(probe.c_str(), "r");
            said.clear();
            while (fgets(buf, sizeof buf, p))
                said += buf;
            pclose(p);
            EXPECT_NE(said.find(type == 2 ? "mpeg2video" : "mpeg1video"), std::string::npos) << said;
            EXPECT_NE(said.find("mp2"), std::string::npos) << said;
            // Every frame handed to the encoder is shown: nothing is lost at the end.
            const std::string counted = capture(
                "ffprobe -v error -count_frames -select_streams v "
                "-show_entries stream=nb_read_frames -of csv=p=0 " +
                file_);
            EXPECT_EQ(std::atoi(counted.c_str()), static_cast<int>(*store_.Held("SumFrame")));
        }
        if (have("mpeg2dec")) {
            const std::string md5 = capture("mpeg2dec -s -o md5 " + file_ + " 2>/dev/null");
            EXPECT_EQ(std::count(md5.begin(), md5.end(), '\n'), static_cast<long>(*store_.Held("SumFrame")));
        }
    }
}

// Where a stream of the file begins and ends (seconds): its packets' first time stamp and the
// latest time stamp plus duration.
struct Span {
    double first = -1, end = -1;
};
Span streamSpan(const std::string& file, const char* stream) {
    const std::string said = capture(std::string("ffprobe -v error -select_streams ") + stream +
                                     " -show_entries packet=pts_time,duration_time -of csv=p=0 " + file);
    Span span;
    size_t at = 0;
    while (at < said.size()) {
        const size_t line = said.find('\n', at);
        const std::string row = said.substr(at, line == std::string::npos ? std::string::npos : line - at);
        at = line == std::string::npos ? said.size() : line + 1;
        double pts = 0, duration = 0;
        if (std::sscanf(row.c_str(), "%lf,%lf", &pts, &duration) != 2) continue;
        if (span.first < 0) span.first = pts;
        span.end = std::max(span.end, pts + duration);
    }
    return span;
}

// A probe on the encoder's video input (the element named "e" of the pipeline).
void probeVideoIn(GstElement* pipeline, GstPadProbeType type, GstPadProbeCallback callback) {
    GstElement* e = gst_bin_get_by_name(GST_BIN(pipeline), "e");
    GstPad* pad = gst_element_get_static_pad(e, "Video In");
    gst_pad_add_probe(pad, type, callback, nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(e);
}

// Audio and video end together, also when the video reaches the encoder late: its end of stream
// held back while the audio flows on, as a loaded machine's full video queue does.
TEST_F(StreamEncoderGraph, TheAudioEndsWithTheVideo) {
    if (!have("ffprobe")) GTEST_SKIP() << "no ffprobe";
    for (int lagMs : {0, 400}) {
        SCOPED_TRACE(lagMs);
        std::string line = launchLine(kYuy2, kStereo, file_, 90);
        line.replace(line.find("num-buffers=141"), 15, "num-buffers=200");  // audio outlasts the video
        static int lag;
        lag = lagMs;
        Outcome o = runToEnd(line, 30, [](GstElement* p) {
            probeVideoIn(p, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                         [](GstPad*, GstPadProbeInfo* info, gpointer) {
                             if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
                                 g_usleep(static_cast<gulong>(lag) * 1000);
                             return GST_PAD_PROBE_OK;
                         });
        });
        ASSERT_TRUE(o.eos);
        EXPECT_TRUE(o.errors.empty());
        const Span video = streamSpan(file_, "v"), audio = streamSpan(file_, "a");
        ASSERT_GT(video.end, 0);
        ASSERT_GT(audio.end, 0);
        EXPECT_NEAR(audio.first, video.first, 0.001);
        // An audio frame is 24 ms: the audio ends within one of the video's end.
        EXPECT_NEAR(audio.end, video.end, 0.05) << "video " << video.first << " to " << video.end
                                                << ", audio " << audio.first << " to " << audio.end;
    }
}

// Video held up for 1.5 s mid-run while the sound goes on: one abort event for the host, no
// error, and the run goes on to its end of stream and drains into a file that decodes.
TEST_F(StreamEncoderGraph, AVideoStallIsOneAbortEventAndTheRunDrainsToItsEnd) {
    Outcome o = runToEnd(launchLine(kYuy2, kStereo, file_, 90), 30, [](GstElement* p) {
        probeVideoIn(p, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad*, GstPadProbeInfo*, gpointer) {
            static int frames = 0;
            if (++frames == 30) g_usleep(1500 * 1000);
            return GST_PAD_PROBE_OK;
        });
    });
    EXPECT_TRUE(o.eos);
    EXPECT_TRUE(o.errors.empty());
    EXPECT_EQ(o.events,
              (std::vector<std::pair<int32_t, int64_t>>{{media::EC_ERRORABORT, media::E_UNEXPECTED}}));
    if (have("ffmpeg")) {
        EXPECT_EQ(capture("ffmpeg -nostdin -v error -i '" + file_ + "' -f null - 2>&1"), "");
    }
}

// Luma PSNR (dB) of two 720x480 pictures, leaving out the test picture's noise block (the bottom
// quarter's right quarter), which changes from frame to frame.
double lumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double squares = 0;
    size_t count = 0;
    for (size_t y = 0; y < 480; ++y)
        for (size_t x = 0; x < 720; ++x) {
            if (y >= 352 && x >= 528) continue;
            const double d = double(a[y * 720 + x]) - b[y * 720 + x];
            squares += d * d;
            ++count;
        }
    const double mse = squares / static_cast<double>(count);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The same still picture in each input format is coded upright and close to its source: the
// bars on top, the darker blocks below, so a picture upside down would be far off.
TEST_F(StreamEncoderGraph, AStillPictureDecodesUprightInEveryFormat) {
    if (!have("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
    const std::string size = ",width=720,height=480,framerate=30000/1001";
    for (const char* format : {"YUY2", "UYVY", "YV12", "BGR"}) {
        SCOPED_TRACE(format);
        const std::string video = "video/x-raw,format=" + std::string(format) + size;
        const std::string line = "videotestsrc is-live=true pattern=smpte num-buffers=30 ! " + video +
                                 " ! queue ! streamencoder name=e ! filesink location=" + file_ +
                                 " audiotestsrc is-live=true num-buffers=47 ! " + kStereo + " ! queue ! e.";
        const Outcome o = runToEnd(line, 30, nullptr, 0);
        ASSERT_TRUE(o.eos);
        ASSERT_TRUE(o.errors.empty());
        // The source's luma, as the same format converts to 4:2:0 video levels.
        const std::string source = dir_.path() + "/source.yuv", decoded = dir_.path() + "/decoded.yuv";
        const Outcome s = runToEnd(
            "videotestsrc pattern=smpte num-buffers=1 ! " + video +
                " ! videoconvert ! video/x-raw,format=I420,colorimetry=bt601 ! filesink location=" + source,
            10, nullptr, 0);
        ASSERT_TRUE(s.eos);
        // The last picture: a loaded machine may lose live frames, never the end.
        ASSERT_EQ(capture("ffmpeg -v error -y -i " + file_ +
                          " -pix_fmt yuv420p -f rawvideo - 2>/dev/null | tail -c " +
                          std::to_string(720 * 480 * 3 / 2) + " > " + decoded),
                  "");
        // Both 4:2:0 (grey would stretch the levels); the luma planes.
        std::vector<uint8_t> want = readAll(source), got = readAll(decoded);
        ASSERT_EQ(want.size(), 720u * 480u * 3 / 2);
        ASSERT_EQ(got.size(), want.size());
        want.resize(720u * 480u);
        got.resize(want.size());
        EXPECT_GE(lumaPsnr(want, got), 32.0);
        std::vector<uint8_t> flipped(want.size());
        for (size_t y = 0; y < 480; ++y)
            std::copy_n(want.begin() + static_cast<std::ptrdiff_t>((479 - y) * 720), 720,
                        flipped.begin() + static_cast<std::ptrdiff_t>(y * 720));
        EXPECT_LT(lumaPsnr(flipped, got), 20.0);  // the picture tells up from down
    }
}

TEST_F(StreamEncoderGraph, RefusedInputsAreNotNegotiated) {
    for (auto [video, audio] : {std::pair{"video/x-raw,format=YUY2,width=720,height=486", kStereo},
                                std::pair{kYuy2, "audio/x-raw,format=S16LE,rate=48000,channels=1"},
                                std::pair{kYuy2, "audio/x-raw,format=U8,rate=48000,channels=2"},
                                std::pair{kYuy2, "audio/x-raw,format=S16LE,rate=22050,channels=2"}}) {
        SCOPED_TRACE(std::string(video) + " " + audio);
        Outcome o = runToEnd(launchLine(video, audio, file_), 10);
        EXPECT_FALSE(o.otherErrors.empty());  // the source reports not-negotiated
    }
}

TEST_F(StreamEncoderGraph, ARefusedConfigurationIsOneErrorWithItsHResult) {
    store_.Put("VideoBitRate", 100);
    Outcome o = runToEnd(launchLine(kYuy2, kStereo, file_), 10);
    EXPECT_EQ(o.errors, std::vector<media::HRESULT>{media::E_UNEXPECTED});
}

// YVU9 is negotiated, but the library refuses its frames and ends the run with an error state.
TEST_F(StreamEncoderGraph, YVU9InputEndsTheRunWithOneError) {
    Outcome o = runToEnd(
        launchLine("video/x-raw,format=YVU9,width=720,height=480,framerate=30000/1001", kStereo, file_), 10);
    EXPECT_EQ(o.errors, std::vector<media::HRESULT>{media::E_UNEXPECTED});
    EXPECT_EQ(store_.Held("FourCC"), 4u);
}

// The library is one per process: an encoder started while another one runs is refused with one
// error, and the running one's file stays whole.
TEST_F(StreamEncoderGraph, ASecondEncoderDuringARunIsRefused) {
    GstElement* first = gst_parse_launch(launchLine(kYuy2, kStereo, file_, 90).c_str(), nullptr);
    ASSERT_NE(first, nullptr);
    gst_element_set_state(first, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(first);
    // Running once its first bytes reach the file.
    const auto started = std::chrono::steady_clock::now();
    while (readAll(file_).empty() && std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
        g_usleep(20 * 1000);
    ASSERT_FALSE(readAll(file_).empty());
    const Outcome second = runToEnd(launchLine(kYuy2, kStereo, dir_.path() + "/second.mpg", 30), 10);
    EXPECT_EQ(second.errors, std::vector<media::HRESULT>{media::E_UNEXPECTED});
    GstMessage* m =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(m), GST_MESSAGE_EOS);
    gst_message_unref(m);
    gst_element_set_state(first, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(first);
    if (have("ffmpeg")) {
        EXPECT_EQ(capture("ffmpeg -v error -xerror -err_detect crccheck+buffer+explode -i " + file_ +
                          " -f null - 2>&1"),
                  "");
        const int shown = std::atoi(capture("ffprobe -v error -count_frames -select_streams v "
                                            "-show_entries stream=nb_read_frames -of csv=p=0 " +
                                            file_)
                                        .c_str());
        EXPECT_EQ(shown, static_cast<int>(*store_.Held("SumFrame")));
    }
}

TEST_F(StreamEncoderGraph, PlayingToNullWithoutEndOfStreamReturnsAndReportsTheLoss) {
    GstElement* pipeline = gst_parse_launch(("videotestsrc is-live=true ! " + std::string(kYuy2) +
                                             " ! queue ! streamencoder name=e ! filesink location=" + file_ +
                                             " audiotestsrc is-live=true ! " + kStereo + " ! queue ! e.")
                                                .c_str(),
                                            nullptr);
    ASSERT_NE(pipeline, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    g_usleep(700 * 1000);
    const auto t0 = std::chrono::steady_clock::now();
    gst_element_set_state(pipeline, GST_STATE_PAUSED);  // the bus flushes at NULL: read it before
    GstBus* bus = gst_element_get_bus(pipeline);
    int errors = 0;
    while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        if (std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(m))) == "e") {
            ++errors;
            EXPECT_EQ(media::ErrorHResult(m), media::E_UNEXPECTED);
        }
        gst_message_unref(m);
    }
    EXPECT_EQ(errors, 1);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    // The library the plug-in brought in has no run left.
    void* library = dlopen("libquenmark.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto running = reinterpret_cast<unsigned (*)()>(dlsym(library, "QuenmarkRunning"));
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running(), 0u);
    dlclose(library);
}

TEST_F(StreamEncoderGraph, AFullyLoadedMachineCodesThreeFramesASecond) {
    struct Case {
        const char* load;
        int frames;
    } cases[] = {{"100", 300}, {"50", 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load);
        platform::ScopedEnv pin("PELLIX_CPU_LOAD", c.load);
        Outcome o = runToEnd(launchLine(kYuy2, kStereo, file_, c.frames), 40);
        EXPECT_TRUE(o.eos);
        EXPECT_TRUE(o.errors.empty());
        const uint32_t sum = *store_.Held("SumFrame"), dropped = *store_.Held("DroopedFrame");
        EXPECT_EQ(store_.Held("MaxCPUInfo"), std::stoul(c.load));
        if (std::string(c.load) == "50") {
            EXPECT_EQ(dropped, 0u);
            EXPECT_EQ(store_.Held("MiniFrameRateInfo"), 30u);
            continue;
        }
        // The interval climbs to 10 within three seconds and stays: most frames are skipped, and
        // the library repeats a picture for each, so the time base stays.
        EXPECT_EQ(store_.Held("MiniFrameRateInfo"), 3u);
        EXPECT_EQ(store_.Held("MinCPUInfo"), 100u);
        EXPECT_GT(dropped, sum / 2);
        EXPECT_LT(dropped, sum);
        if (have("ffmpeg")) {
            EXPECT_EQ(capture("ffmpeg -v error -xerror -err_detect crccheck+buffer+explode -i " + file_ +
                              " -f null - 2>&1"),
                      "");
            const int shown = std::atoi(capture("ffprobe -v error -count_frames -select_streams v "
                                                "-show_entries stream=nb_read_frames -of csv=p=0 " +
                                                file_)
                                            .c_str());
            // Up to the last frame handed over, which is at most one interval before the last.
            EXPECT_LE(shown, static_cast<int>(sum));
            EXPECT_GE(shown, static_cast<int>(sum) - 10);
        }
    }
}

// Run after run in one process (under AddressSanitizer in the sanitizer build): every element,
// run, thread and buffer goes away with its pipeline.
TEST_F(StreamEncoderGraph, TwoHundredRunsToTheEndAndToNull) {
    const std::string line = "videotestsrc num-buffers=4 ! " + std::string(kYuy2) +
                             " ! queue ! streamencoder name=e ! filesink location=" + file_ +
                             " audiotestsrc num-buffers=6 ! " + kStereo + " ! queue ! e.";
    for (int cycle = 0; cycle < 200; ++cycle) {
        const Outcome o = runToEnd(line, 20, nullptr, 0);
        ASSERT_TRUE(o.eos) << cycle;
        ASSERT_TRUE(o.errors.empty()) << cycle;
    }
}

}  // namespace
