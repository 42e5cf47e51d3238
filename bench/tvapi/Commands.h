#pragma once
// The subcommands of tvbench, the helper the TV layer's bench scripts run.
#include <cstdint>
#include <string>

namespace tvbench {

// Records `seconds` with GStreamer's own encoders on the simulated card; prints "captured N".
// `raw`: the frames and sound go to FILE.video and FILE.audio instead of GStreamer's encoders.
// `encoder`: "mpeg2enc" or "avenc_mpeg2video".
int RunUserRecord(const std::string& file, double seconds, int32_t channel, bool raw,
                  const std::string& encoder);
// Luma pictures on standard input against the card's frames; prints one line of figures.
int RunPsnr(int32_t width, int32_t height);
// The TV API's latencies, `reps` of each, one line per measurement.
int RunLatency(int reps, const std::string& folder);
// Time-shift on `file` for `minutes`, the player 30 s behind; one line of figures a minute.
int RunSoak(double minutes, const std::string& file);

}  // namespace tvbench
