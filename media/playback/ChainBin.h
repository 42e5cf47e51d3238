#pragma once
// A filter made of a chain of GStreamer elements in a bin, with the chain's ends as the pins
// "Input" and "Output" (an optional format the output keeps).

#include <gst/gst.h>

#include <initializer_list>

namespace media::playback {

// False when an element of the chain is missing (its plug-in is not installed).
bool BuildChain(GstBin* bin, std::initializer_list<const char*> factories, const char* outputCaps = nullptr);

}  // namespace media::playback
