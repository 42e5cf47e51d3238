#pragma once
// The channel-mode element of the humlet plug-in.

#include <gst/gst.h>

namespace humlet::element {

gboolean RegisterChannelMode(GstPlugin* plugin);

}  // namespace humlet::element
