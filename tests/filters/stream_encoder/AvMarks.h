#pragma once
// Live sources with marks at known running times: a black picture but for white frames, silence
// but for short clicks. The video clock may run slow against the audio's. The decoded file gives
// back where the marks are: the frames whose luma average jumps, the ends of the silences.
//
// Live sources time their first buffer by the clock when they begin, and the two begin apart (by
// 100 ms and more): a click is placed at its flash frame's running time, not at the same count of
// media time from the audio's own start.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "EncoderStore.h"
#include "GraphRun.h"
#include "Run.h"

namespace ferrolite::testing {

constexpr double kFrameSeconds = 1001.0 / 30000;

struct MarkedSources {
    int slowPermille = 0;               // the video's frame period is this much longer than 1001/30000 s
    uint64_t frames = 0;                // video buffers
    std::vector<uint64_t> flashFrames;  // source frame numbers (buffer offsets) shown white

    // The video's frame rate as a fraction, and a frame's running time in audio samples at 48 kHz.
    uint64_t rateNum() const { return 30000000; }
    uint64_t rateDen() const { return 1001 * (1000 + static_cast<uint64_t>(slowPermille)); }
    uint64_t sampleOf(uint64_t frame) const { return frame * rateDen() * 48000 / rateNum(); }
    // The audio sample position at `frame`'s running time, once both sources have begun.
    std::optional<int64_t> clickOf(uint64_t frame) const {
        const int64_t video = videoBegin_.load(), audio = audioBegin_.load();
        if (video < 0 || audio < 0) return std::nullopt;
        const double at = static_cast<double>(video - audio) / GST_SECOND + secondsOf(frame);
        return std::llround(at * 48000);
    }
    double secondsOf(uint64_t frame) const {
        return static_cast<double>(frame) * static_cast<double>(rateDen()) / static_cast<double>(rateNum());
    }

    std::string Line(const std::string& file) const {
        // The audio outlasts the video by a second, also when the video begins late: the encoder
        // cuts it to the video's span.
        const uint64_t audioBuffers = (sampleOf(frames) + 48000) / 1024 + 1;
        return "videotestsrc name=v is-live=true pattern=black num-buffers=" + std::to_string(frames) +
               " ! video/x-raw,format=YUY2,width=352,height=240,framerate=" + std::to_string(rateNum()) +
               "/" + std::to_string(rateDen()) +
               " ! queue ! streamencoder name=e ! filesink location=" + file +
               " audiotestsrc name=a is-live=true wave=silence samplesperbuffer=1024 num-buffers=" +
               std::to_string(audioBuffers) +
               " ! audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved ! queue ! e.";
    }

    // Paints the marks into the sources' buffers; `this` must outlive the pipeline's run.
    void Mark(GstElement* pipeline) const {
        videoBegin_ = audioBegin_ = -1;
        addProbe(pipeline, "v", [](GstPad*, GstPadProbeInfo* info, gpointer self) {
            const auto* m = static_cast<const MarkedSources*>(self);
            GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
            if (GST_BUFFER_OFFSET(b) == 0) m->videoBegin_ = static_cast<int64_t>(GST_BUFFER_PTS(b));
            const auto& f = m->flashFrames;
            if (std::find(f.begin(), f.end(), GST_BUFFER_OFFSET(b)) == f.end()) return GST_PAD_PROBE_OK;
            b = gst_buffer_make_writable(b);
            GST_PAD_PROBE_INFO_DATA(info) = b;
            GstMapInfo map;
            if (gst_buffer_map(b, &map, GST_MAP_WRITE)) {
                for (size_t i = 0; i + 1 < map.size; i += 2) {  // YUY2 white: Y 235, chroma 128
                    map.data[i] = 235;
                    map.data[i + 1] = 128;
                }
                gst_buffer_unmap(b, &map);
            }
            return GST_PAD_PROBE_OK;
        });
        addProbe(pipeline, "a", [](GstPad*, GstPadProbeInfo* info, gpointer self) {
            const auto* m = static_cast<const MarkedSources*>(self);
            GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
            if (GST_BUFFER_OFFSET(b) == 0) m->audioBegin_ = static_cast<int64_t>(GST_BUFFER_PTS(b));
            const auto first = static_cast<int64_t>(GST_BUFFER_OFFSET(b));
            const auto count = static_cast<int64_t>(gst_buffer_get_size(b) / 4);
            // Before the video has begun no flash is due yet.
            std::vector<int64_t> clicks;
            for (uint64_t frame : m->flashFrames)
                if (const std::optional<int64_t> click = m->clickOf(frame)) clicks.push_back(*click);
            bool hit = false;
            for (int64_t click : clicks)
                hit = hit || (click < first + count && click + kClickSamples > first);
            if (!hit) return GST_PAD_PROBE_OK;
            b = gst_buffer_make_writable(b);
            GST_PAD_PROBE_INFO_DATA(info) = b;
            GstMapInfo map;
            if (!gst_buffer_map(b, &map, GST_MAP_WRITE)) return GST_PAD_PROBE_OK;
            auto* pcm = reinterpret_cast<int16_t*>(map.data);
            for (int64_t click : clicks) {
                for (int64_t s = std::max(click, first); s < std::min(click + kClickSamples, first + count);
                     ++s) {
                    const int16_t v = (s - click) % 48 < 24 ? 20000 : -20000;  // 1 kHz square
                    pcm[2 * (s - first)] = pcm[2 * (s - first) + 1] = v;
                }
            }
            gst_buffer_unmap(b, &map);
            return GST_PAD_PROBE_OK;
        });
    }

  private:
    static constexpr int64_t kClickSamples = 480;  // 10 ms
    // The running times (ns) of the sources' first buffers, -1 until they come.
    mutable std::atomic<int64_t> videoBegin_{-1}, audioBegin_{-1};

    void addProbe(GstElement* pipeline, const char* source, GstPadProbeCallback probe) const {
        GstElement* e = gst_bin_get_by_name(GST_BIN(pipeline), source);
        ASSERT_NE(e, nullptr);
        GstPad* pad = gst_element_get_static_pad(e, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, probe, const_cast<MarkedSources*>(this), nullptr);
        gst_object_unref(pad);
        gst_object_unref(e);
    }
};

// Presentation times (s) of the decoded frames where the picture turns white.
inline std::vector<double> flashTimes(const std::string& file) {
    const testsupport::ToolRun r = testsupport::runAll(
        "ffmpeg -hide_banner -nostats -i " + file +
        " -map 0:v:0 -vf signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG -f null -");
    EXPECT_TRUE(r.ok()) << r;
    std::vector<double> onsets;
    double pts = -1;
    bool white = false;
    for (size_t at = 0; at < r.output.size();) {
        const size_t end = std::min(r.output.find('\n', at), r.output.size());
        const std::string line = r.output.substr(at, end - at);
        at = end + 1;
        if (const size_t p = line.find("pts_time:"); p != std::string::npos)
            pts = std::atof(line.c_str() + p + 9);
        if (const size_t y = line.find("YAVG="); y != std::string::npos) {
            const bool now = std::atof(line.c_str() + y + 5) > 128;
            if (now && !white) onsets.push_back(pts);
            white = now;
        }
    }
    return onsets;
}

// Times (s) where the decoded audio leaves silence for a click.
inline std::vector<double> clickTimes(const std::string& file) {
    const testsupport::ToolRun r =
        testsupport::runAll("ffmpeg -hide_banner -nostats -i " + file +
                            " -map 0:a:0 -af silencedetect=noise=-30dB:duration=0.1 "
                            "-f null -");
    EXPECT_TRUE(r.ok()) << r;
    std::vector<double> onsets;
    // A click ends one silence and starts the next; the silence the stream ends in is no click.
    for (size_t p = r.output.find("silence_end: "); p != std::string::npos;
         p = r.output.find("silence_end: ", p + 1))
        if (r.output.find("silence_start: ", p) != std::string::npos)
            onsets.push_back(std::atof(r.output.c_str() + p + 13));
    return onsets;
}

// Each flash against its click: video time minus audio time, in seconds.
inline std::vector<double> markOffsets(const std::string& file, size_t marks) {
    const std::vector<double> flashes = flashTimes(file), clicks = clickTimes(file);
    EXPECT_EQ(flashes.size(), marks);
    EXPECT_EQ(clicks.size(), marks);
    std::vector<double> offsets;
    for (size_t i = 0; i < std::min(flashes.size(), clicks.size()); ++i)
        offsets.push_back(flashes[i] - clicks[i]);
    return offsets;
}

// A run of `seconds` of media whose video clock runs `slowPermille` slow, with a flash and a click
// near the start and near the end, once with the audio sync on and once off. On, the video's
// end stays within "AudioSyncOverFrame" + 1 frames of the audio; off, it falls behind by the
// frames the slow clock lost.
inline void expectVideoFollowsAudio(EncoderStore& store, const std::string& file, int slowPermille,
                                    double seconds) {
    MarkedSources marks;
    marks.slowPermille = slowPermille;
    marks.frames = static_cast<uint64_t>(seconds / marks.secondsOf(1));
    const uint64_t early = 6, late = marks.frames - 30;
    marks.flashFrames = {early, late};
    const double lost = static_cast<double>(late) * slowPermille / 1000;  // frames, at the late mark
    for (uint32_t sync : {1u, 0u}) {
        SCOPED_TRACE("AudioSyncFlg " + std::to_string(sync));
        store.PutAll({{"AudioSyncFlg", sync}, {"AudioSyncOverFrame", 1}});
        const Outcome o =
            runToEnd(marks.Line(file), static_cast<int>(seconds) + 60, [&](GstElement* p) { marks.Mark(p); });
        ASSERT_TRUE(o.eos);
        ASSERT_TRUE(o.errors.empty());
        const std::vector<double> offsets = markOffsets(file, 2);
        ASSERT_EQ(offsets.size(), 2u);
        const double start = offsets[0] / kFrameSeconds, end = offsets[1] / kFrameSeconds;
        std::printf(
            "slow %d permille, %.0f s, AudioSyncFlg %u: video - audio %.2f frames at the start, "
            "%.2f at the end (%.2f lost)\n",
            slowPermille, seconds, sync, start, end, lost);
        // Followed, the video keeps within "AudioSyncOverFrame" + 1 frames all along; left alone, it
        // starts with the audio and loses the slow clock's frames.
        // The encoder reads the audio's position from the start of its latest buffer, which can be
        // up to one buffer (1024 samples) behind the video that looks at it.
        const double bufferFrames = 1024.0 / 48000 / kFrameSeconds;
        if (sync == 1) {
            EXPECT_LE(std::abs(start), 1 + 1 + bufferFrames);
            EXPECT_LE(std::abs(end), 1 + 1 + bufferFrames);
        } else {
            EXPECT_LE(std::abs(offsets[0]), 0.040);
            EXPECT_NEAR(end, -lost, 1.5);
        }
    }
}

}  // namespace ferrolite::testing
