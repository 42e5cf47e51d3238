// A WAV with 440 Hz on the left and 1000 Hz on the right, made by ffmpeg, goes through
// wavparse ! channelmode ! wavenc with the mode set through IChannelMode, and the same tones in an
// MPEG program stream through the players' decoders; ffmpeg judges the results.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "IChannelMode.h"
#include "Interface.h"
#include "Run.h"
#include "TempDir.h"
#include "platform/TempRegistry.h"

namespace {

using testsupport::capture;
using testsupport::runAll;

constexpr double kLeftHz = 440, kRightHz = 1000, kRate = 48000;

// Runs a pipeline to its end of stream; with a mode, the element named "mode" is set to it first.
void runToEnd(const std::string& description, std::optional<uint32_t> mode) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    ASSERT_NE(pipeline, nullptr) << (error ? error->message : "?");
    if (mode) {
        GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline), "mode");
        media::InterfacePtr<media::IChannelMode> channelMode;
        ASSERT_EQ(media::QueryInterface(G_OBJECT(element), &channelMode), media::S_OK);
        ASSERT_EQ(channelMode->SetMode(*mode), media::S_OK);
        gst_object_unref(element);
    }
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(message, nullptr) << "no end of stream";
    EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS);
    gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// Runs the file through `decode` and the element in `mode` into a WAV.
void filter(const std::string& in, const std::string& decode, const std::string& out, uint32_t mode) {
    runToEnd("filesrc location=\"" + in + "\" ! " + decode +
                 " ! channelmode name=mode ! wavenc ! filesink location=\"" + out + "\"",
             mode);
}

std::string ffmpeg(const std::string& arguments) {
    return "ffmpeg -hide_banner -nostats -nostdin -i " + arguments;
}

// astats of one mono mix of the file's channels ("c0", "c1", "c0-c1").
struct Stats {
    double rmsDb = 0;  // -inf for digital silence
    double zeroCrossings = 0;
};
Stats stats(const std::string& file, const std::string& mix) {
    const testsupport::ToolRun r = runAll(ffmpeg(file + " -af \"pan=mono|c0=" + mix + ",astats\" -f null -"));
    EXPECT_TRUE(r.ok()) << r.output;
    Stats s;
    std::smatch m;
    if (std::regex_search(r.output, m, std::regex("RMS level dB: (\\S+)")))
        s.rmsDb = m[1] == "-inf" ? -INFINITY : std::stod(m[1]);
    else
        ADD_FAILURE() << "no RMS level in " << r.output;
    if (std::regex_search(r.output, m, std::regex("Zero crossings rate: (\\S+)")))
        s.zeroCrossings = std::stod(m[1]);
    return s;
}

// The md5 of the decoded samples of the whole file or of one channel.
std::string md5(const std::string& file, const std::string& mix = "") {
    const std::string filterArg = mix.empty() ? "" : " -af \"pan=mono|c0=" + mix + "\"";
    return capture(ffmpeg(file + filterArg + " -v error -f md5 -"));
}

bool isTone(const Stats& s, double hz) {
    return std::abs(s.zeroCrossings - 2 * hz / kRate) < 0.05 * 2 * hz / kRate && s.rmsDb > -30;
}

// 440 Hz left, 1000 Hz right, two seconds at 48 kHz, coded by `codec` into `file`.
void makeTones(const std::string& file, const std::string& codec) {
    capture(
        "ffmpeg -v error -nostdin -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
        "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=2 "
        "-filter_complex \"[0:a][1:a]join=inputs=2:channel_layout=stereo[a]\" -map \"[a]\" " +
        codec + " \"" + file + "\"");
}

TEST(ChannelModeE2E, EachModeAsFfmpegHearsIt) {
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string in = dir.file("tones.wav");
    makeTones(in, "-c:a pcm_s16le");
    ASSERT_TRUE(isTone(stats(in, "c0"), kLeftHz));
    ASSERT_TRUE(isTone(stats(in, "c1"), kRightHz));

    for (uint32_t mode = 0; mode < 5; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        const std::string out = dir.file("mode" + std::to_string(mode) + ".wav");
        filter(in, "wavparse", out, mode);
        if (HasFatalFailure()) return;
        switch (mode) {
            case 0:
                EXPECT_EQ(md5(out), md5(in));
                break;
            case 1:
                EXPECT_EQ(stats(out, "c1").rmsDb, -INFINITY);
                EXPECT_EQ(md5(out, "c0"), md5(in, "c0"));
                break;
            case 2:
                EXPECT_EQ(stats(out, "c0").rmsDb, -INFINITY);
                EXPECT_EQ(md5(out, "c1"), md5(in, "c1"));
                break;
            default: {
                const double kept = mode == 3 ? kLeftHz : kRightHz;
                EXPECT_EQ(stats(out, "c0-c1").rmsDb, -INFINITY);
                EXPECT_TRUE(isTone(stats(out, "c0"), kept));
                EXPECT_TRUE(isTone(stats(out, "c1"), kept));
                EXPECT_EQ(md5(out, "c0"), md5(in, mode == 3 ? "c0" : "c1"));
            }
        }
    }
}

// The players put the element after the MPEG audio decoder: mpg123audiodec gives it S16LE, and
// avdec_mp2float (float only) needs an audioconvert in between. L-->R Copy gives the left tone on
// both channels.
TEST(ChannelModeE2E, AfterThePlayersMpegAudioDecoders) {
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string in = dir.file("tones.mpg");
    makeTones(in, "-c:a mp2 -b:a 224k -f mpeg");
    for (const char* decoder : {"mpg123audiodec", "avdec_mp2float ! audioconvert"}) {
        SCOPED_TRACE(decoder);
        const std::string out = dir.file("copied.wav");
        filter(in, std::string("mpegpsdemux ! mpegaudioparse ! ") + decoder, out, 3);
        if (HasFatalFailure()) return;
        EXPECT_EQ(stats(out, "c0-c1").rmsDb, -INFINITY);
        EXPECT_TRUE(isTone(stats(out, "c0"), kLeftHz));
        EXPECT_TRUE(isTone(stats(out, "c1"), kLeftHz));
    }
}

// A program stream the stream encoder element recorded from live sources with 440 Hz on the left
// and 1000 Hz on the right, played as the players play it: L-->R Copy gives the left tone on both
// channels.
TEST(ChannelModeE2E, ARecordingOfTheStreamEncoderInCopyMode) {
    platform::TempRegistry registry;  // the encoder's settings at their defaults
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string recording = dir.file("recording.mpg");
    const std::string tone = " ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! ";
    // Two live sources joined by the aggregator-based interleaver (the older "interleave" can
    // deadlock when both negotiate caps at the same moment); its latency lets a slow source (a
    // sanitizer build) catch up instead of being filled with silence.
    runToEnd(
        "videotestsrc is-live=true num-buffers=60 ! "
        "video/x-raw,format=YUY2,width=720,height=480,framerate=30000/1001 ! queue ! streamencoder name=e ! "
        "filesink location=\"" +
            recording +
            "\" "
            "audiotestsrc is-live=true freq=440 num-buffers=94" +
            tone + "i.sink_0 audiotestsrc is-live=true freq=1000 num-buffers=94" + tone +
            "i.sink_1 audiointerleave name=i latency=500000000 ! audio/x-raw,channels=2 ! queue ! e.",
        std::nullopt);
    if (HasFatalFailure()) return;
    const std::string play = "mpegpsdemux ! mpegaudioparse ! mpg123audiodec";
    const std::string asRecorded = dir.file("recorded.wav"), copied = dir.file("copied.wav");
    filter(recording, play, asRecorded, 0);
    filter(recording, play, copied, 3);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(isTone(stats(asRecorded, "c0"), kLeftHz));
    ASSERT_TRUE(isTone(stats(asRecorded, "c1"), kRightHz));
    EXPECT_EQ(stats(copied, "c0-c1").rmsDb, -INFINITY);
    EXPECT_TRUE(isTone(stats(copied, "c0"), kLeftHz));
    EXPECT_TRUE(isTone(stats(copied, "c1"), kLeftHz));
}

}  // namespace
