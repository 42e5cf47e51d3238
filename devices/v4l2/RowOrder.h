#pragma once
// Turns GStreamer's top-down BGR into DirectShow's bottom-up RGB24 when the output asks for it
// (row-order=bottom-up); every other format passes through.

#include <gst/gst.h>

namespace devices {

GstElement* MakeRowOrderElement();

}  // namespace devices
