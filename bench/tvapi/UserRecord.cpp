// tvbench user-record: the recording a Linux user would write with GStreamer's own elements on the
// simulated card's sources (libav's MPEG-2 video and Layer II audio, the program-stream muxer),
// run live for the seconds asked for, then ended through end-of-stream so the file is whole.
#include <fcntl.h>
#include <gst/gst.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Commands.h"
#include "SimulatedCard.h"
#include "SimulatedSoundCard.h"

namespace tvbench {

namespace {

constexpr const char* kCaptureCaps = "video/x-raw,format=YUY2,width=720,height=480,framerate=30000/1001";

GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer counter) {
    ++*static_cast<std::atomic<long>*>(counter);
    return GST_PAD_PROBE_OK;
}

bool link(GstElement* bin, const char* pad, GstElement* to) {
    GstPad* from = gst_element_get_static_pad(bin, pad);
    GstPad* sink = gst_element_get_static_pad(to, "sink");
    const bool ok = from && sink && gst_pad_link(from, sink) == GST_PAD_LINK_OK;
    if (from) gst_object_unref(from);
    if (sink) gst_object_unref(sink);
    return ok;
}

}  // namespace

int RunUserRecord(const std::string& file, double seconds, int32_t channel, bool raw,
                  const std::string& encoder) {
    auto card = devices::SimulatedCard::Instance();
    auto sound = devices::SimulatedSoundCard::Instance();
    if (card->SetChannel(channel) != 0 || sound->SetInputEnabled("AUX", true) != 0) {
        std::fprintf(stderr, "tvbench: the simulated card does not tune channel %d\n", channel);
        return 1;
    }
    // What the user would write after the sources: GOP and B frames as the TV API's encoder codes.
    // libav's MPEG-2 encoder is the first choice; GStreamer 1.22.0's gst-libav hands it a time
    // base it refuses ("does not support 1000000000/1 fps"), so mjpegtools' encoder is the default.
    const std::string videoEncoder = encoder == "avenc_mpeg2video"
                                         ? "avenc_mpeg2video bitrate=4000000 gop-size=15 max-bframes=2"
                                         : "mpeg2enc format=3 bitrate=4000 quantisation=-1 max-gop-size=15 "
                                           "min-gop-size=15 b-per-refframe=2 aspect=2";
    const std::string line = std::string("capsfilter name=vcaps caps=") + kCaptureCaps +
                             " ! queue ! videoconvert ! video/x-raw,format=I420 ! " + videoEncoder +
                             " ! queue ! mpegpsmux name=mux ! filesink location=\"" + file +
                             "\" queue name=aq ! audioconvert ! audioresample ! avenc_mp2 bitrate=224000 "
                             "! queue ! mux.";
    // Raw: the card's frames and sound to FILE.video and FILE.audio (pipes another encoder reads).
    // Opened read-write so that neither pipe waits for its reader to open it first.
    const int videoFd = raw ? ::open((file + ".video").c_str(), O_RDWR) : -1;
    const int audioFd = raw ? ::open((file + ".audio").c_str(), O_RDWR) : -1;
    if (raw && (videoFd < 0 || audioFd < 0)) {
        std::fprintf(stderr, "tvbench: cannot open %s.video and %s.audio\n", file.c_str(), file.c_str());
        return 1;
    }
    const std::string rawLine = std::string("capsfilter name=vcaps caps=") + kCaptureCaps +
                                " ! queue ! fdsink sync=false fd=" + std::to_string(videoFd) +
                                " queue name=aq ! fdsink sync=false fd=" + std::to_string(audioFd);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch((raw ? rawLine : line).c_str(), &error);
    if (error) {
        std::fprintf(stderr, "tvbench: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    GstElement* videoCard = gst_bin_new("card");
    GstElement* soundCard = gst_bin_new("sound");
    if (card->BuildVideoCapture(GST_BIN(videoCard)) != 0 ||
        sound->BuildAudioCapture(GST_BIN(soundCard)) != 0) {
        std::fprintf(stderr, "tvbench: no simulated sources\n");
        return 1;
    }
    gst_bin_add_many(GST_BIN(pipeline), videoCard, soundCard, nullptr);
    GstElement* vcaps = gst_bin_get_by_name(GST_BIN(pipeline), "vcaps");
    GstElement* aq = gst_bin_get_by_name(GST_BIN(pipeline), "aq");
    // The preview pin runs too (a card's pins stream together); nothing shows it.
    GstElement* preview = gst_element_factory_make("fakesink", nullptr);
    g_object_set(preview, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline), preview);
    const bool linked = link(videoCard, "capture", vcaps) && link(soundCard, "capture", aq) &&
                        link(videoCard, "preview", preview);
    gst_object_unref(vcaps);
    gst_object_unref(aq);
    if (!linked) {
        std::fprintf(stderr, "tvbench: cannot link the simulated sources\n");
        return 1;
    }
    std::atomic<long> captured{0};
    GstPad* capturePad = gst_element_get_static_pad(videoCard, "capture");
    gst_pad_add_probe(capturePad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &captured, nullptr);
    gst_object_unref(capturePad);

    GstBus* bus = gst_element_get_bus(pipeline);
    int status = 0;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) status = 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool eosSent = false, done = status != 0;
    while (!done) {
        if (!eosSent && std::chrono::steady_clock::now() >= until) {
            gst_element_send_event(pipeline, gst_event_new_eos());
            eosSent = true;
        }
        GstMessage* m = gst_bus_timed_pop_filtered(bus, 50 * GST_MSECOND,
                                                   GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!m) continue;
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
            GError* e = nullptr;
            gst_message_parse_error(m, &e, nullptr);
            std::fprintf(stderr, "tvbench: %s: %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(m)), e->message);
            g_error_free(e);
            status = 1;
        }
        done = true;
        gst_message_unref(m);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    if (raw) {
        ::close(videoFd);
        ::close(audioFd);
    }
    std::printf("encoder %s\ncaptured %ld\n", raw ? "raw" : encoder.c_str(), captured.load());
    return status;
}

}  // namespace tvbench
