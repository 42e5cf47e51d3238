// The MPEG-2 video decoder: MPEG-1/2 video to YUY2 pictures (the renderers and the still grabber
// take YUY2). The parser ahead of the decoder gives it whole pictures: without it the decoder loses
// the pictures of packets that end mid-picture.
// Pins "Input" and "Output". Its settings interface keeps the mode the players give.

#include <atomic>

#include "ChainBin.h"
#include "IMpeg2VideoDecoder.h"
#include "PlaybackElements.h"

namespace {

class DecoderSettings : public media::IMpeg2VideoDecoder {
  public:
    media::HRESULT GetMode(int32_t* mode) override {
        if (!mode) return media::E_POINTER;
        *mode = mode_.load();
        return media::S_OK;
    }
    media::HRESULT SetMode(int32_t mode) override {
        mode_ = mode;
        return media::S_OK;
    }

  private:
    std::atomic<int32_t> mode_{0};
};

struct TvsVideoDecoder {
    GstBin parent;
    DecoderSettings* core;
};
struct TvsVideoDecoderClass {
    GstBinClass parent_class;
};

media::Interface* settingsInterface(GObject* object);

G_DEFINE_TYPE_WITH_CODE(TvsVideoDecoder, tvs_video_decoder, GST_TYPE_BIN,
                        media::ImplementInterface(g_define_type_id, media::IMpeg2VideoDecoder::IID,
                                                  settingsInterface))

media::Interface* settingsInterface(GObject* object) {
    return reinterpret_cast<TvsVideoDecoder*>(object)->core;
}

void finalize(GObject* object) {
    delete reinterpret_cast<TvsVideoDecoder*>(object)->core;
    G_OBJECT_CLASS(tvs_video_decoder_parent_class)->finalize(object);
}

void tvs_video_decoder_init(TvsVideoDecoder* self) {
    self->core = new DecoderSettings;
    media::playback::BuildChain(GST_BIN(self), {"mpegvideoparse", "avdec_mpeg2video", "videoconvert"},
                                "video/x-raw, format=YUY2");
}

void tvs_video_decoder_class_init(TvsVideoDecoderClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "MPEG-2 Video Decoder",
                                          "Codec/Decoder/Video", "Decodes MPEG-1/2 video to YUY2", "tvsuite");
}

}  // namespace

namespace media::playback {
gboolean RegisterVideoDecoder(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvsmpeg2videodecoder", GST_RANK_NONE, tvs_video_decoder_get_type());
}
}  // namespace media::playback
