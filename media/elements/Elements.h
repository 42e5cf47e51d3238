#pragma once
// The capture-side elements of the tvscapture plug-in.

#include <gst/gst.h>

namespace media::elements {

gboolean RegisterSmartTee(GstPlugin* plugin);
gboolean RegisterSampleGrabber(GstPlugin* plugin);
gboolean RegisterNullRenderer(GstPlugin* plugin);
gboolean RegisterVideoRenderer(GstPlugin* plugin);
gboolean RegisterFileWriter(GstPlugin* plugin);
gboolean RegisterAudioRate(GstPlugin* plugin);

}  // namespace media::elements
