#pragma once
// 24-bit BMP files as the thumbnail readers expect them: rows bottom-up, each padded to 4 bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace encbridge {

// `bgr` holds `height` top-down rows of width * 3 bytes (blue, green, red).
bool WriteBitmap24(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& bgr);

}  // namespace encbridge
