#pragma once
// Filters for the device-class tests: one whose basic audio, video window, caption and channel-mode
// interfaces refuse every call, one with no interface at all, and a live stereo tone source (a sine of one
// frequency on each side).

#include <memory>
#include <string>
#include <vector>

#include "Graph.h"

namespace testsupport {

// A filter without pins implementing IBasicAudio, IVideoWindow, ITelopInPlace and IChannelMode,
// each call E_FAIL.
std::shared_ptr<media::Filter> AddRefusingFilter(media::Graph& graph, const std::string& name);
// A filter without pins whose IStreamEncoderConfig notes each call ("SetDataRate 4096") in `calls`,
// which must outlive it; every call succeeds.
std::shared_ptr<media::Filter> AddRecordingEncoder(media::Graph& graph, std::vector<std::string>* calls);
// A filter without pins and without any interface.
std::shared_ptr<media::Filter> AddPlainFilter(media::Graph& graph, const std::string& name);
// 48 kHz 16-bit stereo, a sine of `leftHz` on the left and `rightHz` on the right at half full scale.
std::shared_ptr<media::Filter> AddStereoTone(media::Graph& graph, double leftHz, double rightHz);

}  // namespace testsupport
