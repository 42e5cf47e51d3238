// The scrivlet plug-in: the caption overlay filter, created by the capture and surf graphs by its
// class id.

#include "TelopInPlaceElement.h"

namespace {

gboolean pluginInit(GstPlugin* plugin) {
    return scrivlet::element::RegisterTelopInPlace(plugin);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, scrivlet,
                  "Vantrelle Telop In Place: channel label and programme title drawn into video", pluginInit,
                  "1.0", "LGPL", PACKAGE, "tvsuite")
