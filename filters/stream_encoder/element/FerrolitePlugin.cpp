// The Ferrolite plug-in: the stream encoder element. Registering the factory takes the place of
// a Windows server's self-registration entry points.

#include "StreamEncoderElement.h"

namespace {

gboolean pluginInit(GstPlugin* plugin) {
    return ferrolite::RegisterStreamEncoder(plugin);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, ferrolite, "Vantrelle MPEG-2 stream encoder",
                  pluginInit, "1.0", "LGPL", PACKAGE, "tvsuite")
