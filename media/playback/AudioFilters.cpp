// The audio side of the players before the channel-mode filter: the audio stream filter (parses the
// MPEG audio frames and passes them on) and the MPEG audio decoder (to 16-bit PCM, which the
// channel-mode filter takes). Pins "Input" and "Output".

#include "ChainBin.h"
#include "PlaybackElements.h"

namespace {

struct TvsAudioStreamFilter {
    GstBin parent;
};
struct TvsAudioStreamFilterClass {
    GstBinClass parent_class;
};
G_DEFINE_TYPE(TvsAudioStreamFilter, tvs_audio_stream_filter, GST_TYPE_BIN)

void tvs_audio_stream_filter_init(TvsAudioStreamFilter* self) {
    media::playback::BuildChain(GST_BIN(self), {"mpegaudioparse"});
}
void tvs_audio_stream_filter_class_init(TvsAudioStreamFilterClass* klass) {
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Audio Stream Filter",
                                          "Codec/Parser/Audio", "Passes MPEG audio frames on", "tvsuite");
}

struct TvsAudioDecoder {
    GstBin parent;
};
struct TvsAudioDecoderClass {
    GstBinClass parent_class;
};
G_DEFINE_TYPE(TvsAudioDecoder, tvs_audio_decoder, GST_TYPE_BIN)

void tvs_audio_decoder_init(TvsAudioDecoder* self) {
    media::playback::BuildChain(GST_BIN(self), {"mpg123audiodec", "audioconvert"},
                                "audio/x-raw, format=S16LE, layout=interleaved");
}
void tvs_audio_decoder_class_init(TvsAudioDecoderClass* klass) {
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "MPEG Audio Decoder",
                                          "Codec/Decoder/Audio", "Decodes MPEG audio to 16-bit PCM",
                                          "tvsuite");
}

}  // namespace

namespace media::playback {
gboolean RegisterAudioStreamFilter(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvsaudiostreamfilter", GST_RANK_NONE,
                                tvs_audio_stream_filter_get_type());
}
gboolean RegisterAudioDecoder(GstPlugin* plugin) {
    return gst_element_register(plugin, "tvsmpegaudiodecoder", GST_RANK_NONE, tvs_audio_decoder_get_type());
}
}  // namespace media::playback
