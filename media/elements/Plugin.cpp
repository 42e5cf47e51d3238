// The tvscapture plug-in: the outside filters of the capture graphs, as this layer provides them.

#include "Elements.h"

namespace {

gboolean pluginInit(GstPlugin* plugin) {
    using namespace media::elements;
    return RegisterSmartTee(plugin) && RegisterSampleGrabber(plugin) && RegisterNullRenderer(plugin) &&
           RegisterVideoRenderer(plugin) && RegisterFileWriter(plugin) && RegisterAudioRate(plugin);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, tvscapture, "Capture-side filters of the TV suite",
                  pluginInit, "1.0", "LGPL", PACKAGE, "tvsuite")
