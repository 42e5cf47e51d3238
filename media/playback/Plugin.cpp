// The tvsplayback plug-in: the players' filters (sources, splitter, decoders, audio renderer).

#include "PlaybackElements.h"

namespace {

gboolean pluginInit(GstPlugin* plugin) {
    using namespace media::playback;
    return RegisterProgramSources(plugin) && RegisterSplitter(plugin) && RegisterVideoDecoder(plugin) &&
           RegisterAudioStreamFilter(plugin) && RegisterAudioDecoder(plugin) && RegisterAudioRenderer(plugin);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, tvsplayback, "Playback-side filters of the TV suite",
                  pluginInit, "1.0", "LGPL", PACKAGE, "tvsuite")
