#pragma once
// The stream encoder as a GStreamer element (factory "streamencoder").

#include <gst/gst.h>

namespace ferrolite {

gboolean RegisterStreamEncoder(GstPlugin* plugin);

}  // namespace ferrolite
