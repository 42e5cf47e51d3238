#pragma once
// The playback-side elements of the tvsplayback plug-in, and what they tell each other.

#include <gst/gst.h>

namespace media::playback {

gboolean RegisterProgramSources(GstPlugin* plugin);
gboolean RegisterSplitter(GstPlugin* plugin);
gboolean RegisterVideoDecoder(GstPlugin* plugin);
gboolean RegisterAudioStreamFilter(GstPlugin* plugin);
gboolean RegisterAudioDecoder(GstPlugin* plugin);
gboolean RegisterAudioRenderer(GstPlugin* plugin);

// Asked of a source by the splitter before it accepts a connection: does the file hold a pack
// header and the first packets of both streams? Answer: "ready" (boolean).
inline constexpr const char* kStreamReadyQuery = "tvs-stream-ready";
// Asked of a source by the splitter for each new segment: where the segment starts on the stream's
// clock ("start-pts", 90 kHz) and in media time ("start-media", 100 ns).
inline constexpr const char* kSegmentOriginQuery = "tvs-segment-origin";

}  // namespace media::playback
