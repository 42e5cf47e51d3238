#pragma once
// The caption overlay element of the scrivlet plug-in.

#include <gst/gst.h>

namespace scrivlet::element {

gboolean RegisterTelopInPlace(GstPlugin* plugin);

}  // namespace scrivlet::element
