#pragma once
// What a pad carries for the graph beyond GStreamer's own fields: the pin name the filters use
// (a base source's pad is always named "src") and the pin category of a capture filter's pins.

#include <gst/gst.h>

#include <string>

#include "Guid.h"

namespace media {

void SetPinName(GstPad* pad, const char* name);
// The pin name, or the pad's own name when none was set.
std::string PinName(GstPad* pad);

void SetPinCategory(GstPad* pad, const GUID& category);
// GUID_NULL when the pad has no category.
GUID PinCategory(GstPad* pad);

}  // namespace media
