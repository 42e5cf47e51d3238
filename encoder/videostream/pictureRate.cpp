#include "videostream/pictureRate.h"

namespace quenmark {

const double pictureRateTable[9] = {-1.0, 23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0};

double get_picture_rate(int frame_rate_code) {
    // Codes 9..15 are reserved; answer them like the forbidden code instead of reading past the table.
    if (frame_rate_code < 0 || frame_rate_code > 8) return -1.0;
    return pictureRateTable[frame_rate_code];
}

int get_picture_count_per_second(int frame_rate_code) {
    const double rate = get_picture_rate(frame_rate_code);
    if (rate <= 0.0) return 0;
    return static_cast<int>(rate + 0.5);
}

}  // namespace quenmark
