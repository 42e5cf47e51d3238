/*
 * Finds intra pictures near given times in a recording and saves them as BMP files. Open builds
 * the demuxer, decoder, packet and frame in one State, which the other methods share and without
 * which they return 0. WritePictures then takes each time in turn: decodeIPicture seeks, decodes
 * and converts to BGR, and WriteBitmap24 stores the result. Since every picture starts with its
 * own seek, the times may come in any order.
 */
#include "ThumbnailDecoder.h"

#include <strings.h>

#include <cmath>

#include "Bitmap.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace encbridge {

namespace {
// Packets read after a seek before giving a time up: a GOP of a broadcast stream is well inside it.
constexpr int kMaxPacketsPerPicture = 600;
}  // namespace

// Owns all libav objects of one open file. The destructor also serves a half-built State, because
// these free functions accept null; that lets Open return early at any step.
struct ThumbnailDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;

    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

ThumbnailDecoder::ThumbnailDecoder() = default;
// Defined here, where State is a complete type, as the unique_ptr needs it to delete one.
ThumbnailDecoder::~ThumbnailDecoder() = default;

std::string ThumbnailBase(const std::string& recording) {
    // The length check keeps the pointer from starting before the string. Case is ignored:
    // "a/News.MPG" gives "a/News", while a path with another ending is kept whole.
    if (recording.size() >= 4 && strcasecmp(recording.c_str() + recording.size() - 4, ".mpg") == 0)
        return recording.substr(0, recording.size() - 4);
    return recording;
}

bool ThumbnailDecoder::Open(const std::string& path) {
    s_.reset();
    // Built aside and moved into s_ only when every step has succeeded, so s_ is either null or
    // fully usable.
    auto s = std::make_unique<State>();
    if (avformat_open_input(&s->format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(s->format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    // Also picks the decoder for the chosen stream; it stays null when there is none.
    s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (s->stream < 0 || !decoder) return false;
    AVStream* st = s->format->streams[s->stream];
    if (st->codecpar->width <= 0 || st->codecpar->height <= 0) return false;
    s->codec = avcodec_alloc_context3(decoder);
    if (!s->codec || avcodec_parameters_to_context(s->codec, st->codecpar) < 0) return false;
    // With one thread there is no frame threading, which would hold pictures back for some packets
    // more.
    s->codec->thread_count = 1;
    if (avcodec_open2(s->codec, decoder, nullptr) < 0) return false;
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->packet || !s->frame) return false;
    s_ = std::move(s);
    return true;
}

int64_t ThumbnailDecoder::TotalFrames() const {
    if (!s_) return 0;
    AVStream* st = s_->format->streams[s_->stream];
    // The average rate is preferred; the stream's base rate stands in when the average is unknown.
    AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    // The stream's own duration comes first, then the container's. With a time base of 1/90000, a
    // duration of 5400000 is 60 seconds, which at 25 frames a second gives 1500. Staying at -1
    // means neither is known, and the result is 0.
    double seconds = -1;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
    else if (s_->format->duration != AV_NOPTS_VALUE && s_->format->duration > 0)
        seconds = static_cast<double>(s_->format->duration) / AV_TIME_BASE;
    if (seconds <= 0 || rate.num <= 0 || rate.den <= 0) return 0;
    return static_cast<int64_t>(std::llround(seconds * av_q2d(rate)));
}

bool ThumbnailDecoder::decodeIPicture(int64_t timeMs, std::vector<uint8_t>* bgr, int* width, int* height) {
    AVStream* st = s_->format->streams[s_->stream];
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // Stream timestamps need not start at 0, so the time is counted from start_time: 2000 ms at a
    // time base of 1/90000 adds 180000.
    const int64_t target = start + av_rescale_q(timeMs, AVRational{1, 1000}, st->time_base);
    // The second seek runs only when the first fails, and may land on a picture that is not a key
    // frame.
    if (av_seek_frame(s_->format, s_->stream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(s_->format, s_->stream, target, AVSEEK_FLAG_ANY) < 0)
        return false;
    // Drops pictures left from the previous position, and makes the decoder accept packets again
    // after an earlier call drained it to the end.
    avcodec_flush_buffers(s_->codec);
    // The first I-picture at or after the target; the last one before it when the file ends first.
    bool haveEarlier = false;
    // Converts a frame into the caller's buffer, replacing what an earlier frame left there, so
    // the latest one taken is what the caller gets.
    auto take = [&](AVFrame* f) {
        // Reuses the scaler while size and format stay the same and builds a new one when they
        // change within the file.
        s_->scaler = sws_getCachedContext(s_->scaler, f->width, f->height,
                                          static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                          AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!s_->scaler) return false;
        *width = f->width;
        *height = f->height;
        bgr->assign(static_cast<size_t>(f->width) * static_cast<size_t>(f->height) * 3, 0);
        uint8_t* planes[4] = {bgr->data(), nullptr, nullptr, nullptr};
        // Rows are packed without padding, the layout WriteBitmap24 expects.
        int strides[4] = {f->width * 3, 0, 0, 0};
        sws_scale(s_->scaler, f->data, f->linesize, 0, f->height, planes, strides);
        return true;
    };
    for (int n = 0; n < kMaxPacketsPerPicture; ++n) {
        const bool more = av_read_frame(s_->format, s_->packet) >= 0;
        // Packets of other streams, such as sound, are skipped but still count towards the limit.
        if (more && s_->packet->stream_index != s_->stream) {
            av_packet_unref(s_->packet);
            continue;
        }
        // At the end of the file a null packet starts draining, so pictures the decoder still
        // holds come out in the loop below.
        const int sent = avcodec_send_packet(s_->codec, more ? s_->packet : nullptr);
        if (more) av_packet_unref(s_->packet);
        if (sent < 0 && sent != AVERROR(EAGAIN) && more) continue;  // a damaged packet: try the next
        while (avcodec_receive_frame(s_->codec, s_->frame) == 0) {
            AVFrame* f = s_->frame;
            const bool intra = f->pict_type == AV_PICTURE_TYPE_I || f->key_frame;
            if (intra && f->width > 0 && f->height > 0) {
                const int64_t pts = f->best_effort_timestamp;
                // A picture without a timestamp cannot be compared with the target and is accepted
                // as it is.
                const bool atOrAfter = pts == AV_NOPTS_VALUE || pts >= target;
                if (!take(f)) {
                    av_frame_unref(f);
                    return false;
                }
                if (atOrAfter) {
                    av_frame_unref(f);
                    return true;
                }
                haveEarlier = true;
            }
            av_frame_unref(f);
        }
        if (!more) break;
    }
    // Reached at the end of the file or at the packet limit; true means the buffer holds the last
    // intra picture before the target.
    return haveEarlier;
}

int ThumbnailDecoder::WritePictures(const std::vector<int64_t>& timesMs, const std::string& base) {
    if (!s_) return 0;
    int written = 0;
    for (int64_t t : timesMs) {
        std::vector<uint8_t> bgr;
        int w = 0, h = 0;
        if (!decodeIPicture(t, &bgr, &w, &h)) continue;
        // The number moves on only after a successful write, so the names have no gaps: if the
        // second of three times fails, the files are _0 and _1.
        if (WriteBitmap24(base + "_" + std::to_string(written) + ".bmp", w, h, bgr)) ++written;
    }
    return written;
}

}  // namespace encbridge
