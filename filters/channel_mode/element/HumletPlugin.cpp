// The humlet plug-in: the channel-mode audio filter, created by the players by its class id.

#include "ChannelModeElement.h"

namespace {

gboolean pluginInit(GstPlugin* plugin) {
    return humlet::element::RegisterChannelMode(plugin);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, humlet,
                  "Vantrelle Humlet: the channel-mode audio filter", pluginInit, "1.0", "LGPL", PACKAGE,
                  "tvsuite")
