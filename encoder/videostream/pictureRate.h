#pragma once

namespace quenmark {

// Picture rates by frame_rate_code, shared by the video coder and both multiplexers.

// Frames per second for frame_rate_code 0..8. Code 0 is forbidden and holds -1.0. The
// 1001-based rates are kept as their rounded decimals so that every user computes the same
// clock values.
extern const double pictureRateTable[9];

// Returns the picture rate of frame_rate_code, or -1.0 for a code outside 1..8.
double get_picture_rate(int frame_rate_code);

// Whole pictures per second as the time code counts them: trunc(rate + 0.5), 0 for a bad code.
int get_picture_count_per_second(int frame_rate_code);

}  // namespace quenmark
